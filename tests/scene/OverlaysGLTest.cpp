// The view controls on a real headless context: pan and axis views as the picture shows them, the overlays,
// point size, line width and smoothing, and the reduced picture's draw call.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessContext.h"
#include "StandInScene.h"
#include "ViewControls.h"

using namespace vorlan;
using testsupport::AxisCamera;
using testsupport::PlainColourOptions;

namespace {

constexpr int kSide = 96;
constexpr uint32_t kList = 1;

struct Rgba {
    int r, g, b;
};

class Overlays : public ::testing::Test {
protected:
    HeadlessContext context{kSide, kSide};

    void SetUp() override {
        SetupInitialGLState();
        ApplyBackgroundColor(0);  // black: the edges and the grid come out near white
        ApplyDrawingMode("Fill");
    }

    // Unlit red triangles moved dz along Z, ending as the model list ends.
    static void CompileList(const std::vector<std::array<float, 9>>& triangles, float dz = 0.0f) {
        glNewList(kList, GL_COMPILE);
        glDisable(GL_LIGHTING);
        glColor3ub(255, 0, 0);
        glBegin(GL_TRIANGLES);
        for (const auto& t : triangles)
            for (size_t k = 0; k < 3; ++k) glVertex3f(t[3 * k], t[3 * k + 1], t[3 * k + 2] + dz);
        glEnd();
        glEnable(GL_LIGHTING);
        glDepthMask(GL_TRUE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEndList();
    }
    // A square of half-side h in the plane z, facing +Z, both windings covered by its two triangles.
    static std::vector<std::array<float, 9>> Square(float h, float z = 0.0f, float cx = 0.0f, float cy = 0.0f) {
        return {{cx - h, cy - h, z, cx + h, cy - h, z, cx + h, cy + h, z},
                {cx - h, cy - h, z, cx + h, cy + h, z, cx - h, cy + h, z}};
    }
    // A cube of half-side h around the origin.
    static std::vector<std::array<float, 9>> Cube(float h) {
        std::vector<std::array<float, 9>> faces;
        for (int axis = 0; axis < 3; ++axis)
            for (const float side : {-h, h}) {
                auto corner = [&](float u, float v) {
                    std::array<float, 3> p{};
                    p[static_cast<size_t>(axis)] = side;
                    p[static_cast<size_t>((axis + 1) % 3)] = u;
                    p[static_cast<size_t>((axis + 2) % 3)] = v;
                    return p;
                };
                const auto a = corner(-h, -h), b = corner(h, -h), c = corner(h, h), d = corner(-h, h);
                faces.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
                faces.push_back({a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]});
            }
        return faces;
    }

    std::vector<uint8_t> Frame(
        const CameraState& camera, const ViewOptions& options, const SceneExtras& extras = {},
        const std::function<void()>& drawModel = [] { glCallList(kList); }) {
        SetProjection(0, 0, kSide, kSide, options.ViewPosition);
        DrawScene(camera, options, extras, drawModel);
        glFinish();
        return context.readPixels();
    }

    static Rgba At(const std::vector<uint8_t>& pixels, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    static bool Red(const Rgba& p) { return p.r > 200 && p.g < 40 && p.b < 40; }
    static bool White(const Rgba& p) { return p.r > 200 && p.g > 200 && p.b > 200; }
    static bool Black(const Rgba& p) { return p.r == 0 && p.g == 0 && p.b == 0; }
    // Neither the drawn colour nor the background: what smoothing and blending make at a border.
    static bool Between(const Rgba& p) { return p.r > 20 && p.r < 235 && p.g < 20 && p.b < 20; }

    static int Count(const std::vector<uint8_t>& pixels, bool (*test)(const Rgba&)) {
        int n = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) n += test(At(pixels, x, y)) ? 1 : 0;
        return n;
    }
    // The centre of the red pixels, x to the right and y downwards.
    static std::pair<double, double> RedCentre(const std::vector<uint8_t>& pixels) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (Red(At(pixels, x, y))) sx += x, sy += y, ++n;
        return n ? std::pair{sx / n, sy / n} : std::pair{-1.0, -1.0};
    }
    static bool Enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }
};

TEST_F(Overlays, PanMovesTheModelWithThePointerAndKeepsItThroughTurns) {
    for (const bool outside : {true, false}) {
        SCOPED_TRACE(outside ? "outside" : "inside");
        CameraState camera = AxisCamera();
        // The inside eye stands at the look centre and looks down -Z; its pan is measured at the depth 7.
        CompileList(Square(1.0f, outside ? 0.0f : -7.0f));
        const auto [x0, y0] = RedCentre(Frame(camera, PlainColourOptions(outside)));
        ASSERT_NEAR(x0, kSide / 2.0 - 0.5, 0.6);
        ASSERT_TRUE(PanView(camera, PlainColourOptions(outside), 20, -12, kSide, kSide));
        const auto [x1, y1] = RedCentre(Frame(camera, PlainColourOptions(outside)));
        EXPECT_NEAR(x1 - x0, 20.0, 1.0);
        EXPECT_NEAR(y1 - y0, -12.0, 1.0);
        if (outside) {
            // A quarter turn to the side: a cube around the look centre turns where it stands.
            CompileList(Cube(1.0f));
            const auto front = RedCentre(Frame(camera, PlainColourOptions(outside)));
            TurnToAxisView(camera, AxisView::Side);
            const auto side = RedCentre(Frame(camera, PlainColourOptions(outside)));
            EXPECT_NEAR(side.first, front.first, 0.5);
            EXPECT_NEAR(side.second, front.second, 0.5);
            EXPECT_NEAR(front.first - x0, 20.0, 1.5);
        }
    }
}

TEST_F(Overlays, AxisViewsShowTheSidesTheyName) {
    // A marker on the model's front (+Z).
    CompileList(Cube(1.0f), 4.0f);
    struct Case {
        AxisView view;
        bool opposite;
        int dx, dy;  // where the front marker shows from the centre: -1, 0, 1
    };
    const Case cases[] = {
        {AxisView::Front, false, 0, 0}, {AxisView::Top, false, 0, 1}, {AxisView::Top, true, 0, -1},
        {AxisView::Side, false, -1, 0}, {AxisView::Side, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.view) << (c.opposite ? " opposite" : ""));
        CameraState camera;
        TurnToAxisView(camera, c.view, c.opposite);
        const auto [x, y] = RedCentre(Frame(camera, PlainColourOptions()));
        ASSERT_GE(x, 0.0);
        const double centre = kSide / 2.0 - 0.5;
        const auto sign = [](double v) { return v > 3.0 ? 1 : v < -3.0 ? -1 : 0; };
        EXPECT_EQ(sign(x - centre), c.dx);
        EXPECT_EQ(sign(y - centre), c.dy);
    }
}

TEST_F(Overlays, EdgesLieOverTheWholeFilledModelAndLeaveTheStateAsItWas) {
    CompileList(Square(3.0f));
    const CameraState camera = AxisCamera();
    const std::vector<uint8_t> plain = Frame(camera, PlainColourOptions());
    EXPECT_EQ(Count(plain, White), 0);

    glEnable(GL_BLEND);  // as transparency leaves it
    SceneExtras extras;
    extras.Edges = true;
    const std::vector<uint8_t> edged = Frame(camera, PlainColourOptions(), extras);
    // The square's diagonal is an edge of both triangles: with the depth offset it wins against its own fill all
    // along, where the same depth would lose most of it to the depth test.
    int onDiagonal = 0, diagonalWhite = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            if (!Red(At(plain, x, y)) || std::abs(x - (kSide - 1 - y)) > 0) continue;
            ++onDiagonal;
            const Rgba p = At(edged, x, y);
            const Rgba left = At(edged, std::max(0, x - 1), y), right = At(edged, std::min(kSide - 1, x + 1), y);
            diagonalWhite += (White(p) || White(left) || White(right)) ? 1 : 0;
        }
    ASSERT_GT(onDiagonal, 10);
    EXPECT_GE(diagonalWhite, onDiagonal - 2);
    // The inside of each triangle keeps its fill.
    EXPECT_TRUE(Red(At(edged, kSide / 2 - 6, kSide / 2 - 6)));
    EXPECT_TRUE(Red(At(edged, kSide / 2 + 6, kSide / 2 + 6)));

    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_FALSE(Enabled(GL_FOG));
    EXPECT_FALSE(Enabled(GL_POLYGON_OFFSET_LINE));
    EXPECT_TRUE(Enabled(GL_LIGHTING));
    EXPECT_TRUE(Enabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // In the lines mode the model is its edges already: nothing more is drawn.
    ApplyDrawingMode("Lines");
    EXPECT_EQ(Frame(camera, PlainColourOptions(), extras), Frame(camera, PlainColourOptions()));
}

TEST_F(Overlays, GridLiesUnderTheModelAndTheModelHidesIt) {
    CompileList(Square(2.0f));
    CameraState camera = AxisCamera();
    camera.ViewDistance = 10.0f;
    SceneExtras extras;
    extras.Grid = true;
    extras.ModelBox = {{-2.0f, -2.0f, -2.0f}, {2.0f, 2.0f, 2.0f}, false};
    // Seen from a little above, the grid's lines spread in the lower half of the picture.
    camera.EyeDir = VectorNormalize({0.0f, 0.3f, 1.0f});
    const std::vector<uint8_t> pixels = Frame(camera, PlainColourOptions(), extras);
    int gridAbove = 0, gridBelow = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const Rgba p = At(pixels, x, y);
            if (Black(p) || Red(p)) continue;
            (y < kSide / 2 ? gridAbove : gridBelow)++;
        }
    EXPECT_GT(gridBelow, 100);
    EXPECT_EQ(gridAbove, 0);
    // The model in front of the grid is drawn whole.
    const std::vector<uint8_t> without = Frame(camera, PlainColourOptions());
    EXPECT_EQ(Count(pixels, Red), Count(without, Red));
}

TEST_F(Overlays, AxesStayInTheirCornerAndTurnWithTheCamera) {
    CompileList({});
    SceneExtras extras;
    extras.Axes = true;
    const std::vector<uint8_t> pixels = Frame(AxisCamera(), PlainColourOptions(), extras);
    const int side = AxesCornerSide(kSide, kSide, 1.0f);
    ASSERT_EQ(side, 32);
    int redLeft = 0, redRight = 0, greenUp = 0, greenDown = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const Rgba p = At(pixels, x, y);
            if (Black(p)) continue;
            // Bottom left: the picture's last rows.
            ASSERT_TRUE(x < side && y >= kSide - side) << x << "," << y;
            const int cx = side / 2, cy = kSide - side / 2;
            if (p.r > 150 && p.g < 80) (x < cx ? redLeft : redRight)++;
            if (p.g > 150 && p.r < 80) (y < cy ? greenUp : greenDown)++;
        }
    // From the front the file's X axis points left (the drawing mirrors X), Y up.
    EXPECT_GT(redLeft, 5);
    EXPECT_EQ(redRight, 0);
    EXPECT_GT(greenUp, 5);
    EXPECT_EQ(greenDown, 0);

    CameraState top;
    TurnToAxisView(top, AxisView::Top);
    const std::vector<uint8_t> fromAbove = Frame(top, PlainColourOptions(), extras);
    int blueDown = 0;
    for (int y = kSide - side / 2 + 2; y < kSide; ++y)
        for (int x = 0; x < side; ++x) blueDown += At(fromAbove, x, y).b > 150 ? 1 : 0;
    EXPECT_GT(blueDown, 5);  // from above, Z (the front) points down
}

TEST_F(Overlays, PointSizeLineWidthAndSmoothingInTheirModes) {
    CompileList({{-3.0f, -3.0f, 0.0f, 3.0f, -3.0f, 0.0f, 0.0f, 3.0f, 0.0f}});
    const CameraState camera = AxisCamera();
    struct Case {
        const char* mode;
        float thin, thick;
        int minRatio;  // red pixels, thick over thin
    };
    for (const Case& c : {Case{"Points", 1.0f, 6.0f, 15}, Case{"Lines", 1.0f, 4.0f, 3}}) {
        SCOPED_TRACE(c.mode);
        ApplyDrawingMode(c.mode);
        SceneExtras extras;
        extras.PointSize = extras.LineWidth = c.thin;
        const std::vector<uint8_t> thin = Frame(camera, PlainColourOptions(), extras);
        EXPECT_EQ(thin, Frame(camera, PlainColourOptions()));  // 1 pixel is the designed picture
        extras.PointSize = extras.LineWidth = c.thick;
        const std::vector<uint8_t> thick = Frame(camera, PlainColourOptions(), extras);
        ASSERT_GT(Count(thin, Red), 0);
        EXPECT_GE(Count(thick, Red), c.minRatio * Count(thin, Red));
        EXPECT_EQ(Count(thick, Between), 0);

        // Smooth: lines get borders in colours between red and the background; llvmpipe makes smooth points
        // round without such borders, so a thick point loses its corners. Blending is as it was afterwards.
        extras.AntiAliasing = true;
        const std::vector<uint8_t> smooth = Frame(camera, PlainColourOptions(), extras);
        if (std::string(c.mode) == "Lines") {
            EXPECT_GT(Count(smooth, Between), 5);
        } else {
            EXPECT_LT(Count(smooth, Red) + Count(smooth, Between), Count(thick, Red) * 9 / 10);
            EXPECT_GT(Count(smooth, Red), Count(thick, Red) / 2);
        }
        EXPECT_FALSE(Enabled(GL_BLEND));
        EXPECT_FALSE(Enabled(GL_POINT_SMOOTH));
        EXPECT_FALSE(Enabled(GL_LINE_SMOOTH));
    }
    // Sizes are in logical pixels: at a screen scale of 2 a line of 2 is the line of 4 of scale 1.
    ApplyDrawingMode("Lines");
    SceneExtras scaled;
    scaled.LineWidth = 2.0f;
    scaled.PixelRatio = 2.0f;
    SceneExtras wide;
    wide.LineWidth = 4.0f;
    EXPECT_EQ(Frame(camera, PlainColourOptions(), scaled), Frame(camera, PlainColourOptions(), wide));
    // The designed frame leaves the sizes as the window set them for its screen scale.
    glPointSize(2.0f);
    glLineWidth(2.0f);
    SetProjection(0, 0, kSide, kSide, true);
    DrawScene(camera, PlainColourOptions(), kList);
    GLfloat size = 0, width = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(size, 2.0f);
    EXPECT_EQ(width, 2.0f);

    // Filled triangles are not smoothed: anti-aliasing of fills is the window's multisampling.
    ApplyDrawingMode("Fill");
    SceneExtras smooth;
    smooth.AntiAliasing = true;
    EXPECT_EQ(Frame(camera, PlainColourOptions(), smooth), Frame(camera, PlainColourOptions()));
}

// A framebuffer with kAntiAliasingSamples samples a pixel, as the window's surface has them, resolved into the
// context's own framebuffer for reading.
class MultisampleTarget {
public:
    MultisampleTarget() {
        const auto get = [](const char* name) { return eglGetProcAddress(name); };
        genFramebuffers_ = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
        bindFramebuffer_ = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
        deleteFramebuffers_ = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
        genRenderbuffers_ = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
        bindRenderbuffer_ = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
        deleteRenderbuffers_ = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
        storage_ = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(get("glRenderbufferStorageMultisample"));
        attach_ = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
        status_ = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
        blit_ = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
        if (!genFramebuffers_ || !bindFramebuffer_ || !deleteFramebuffers_ || !genRenderbuffers_ ||
            !bindRenderbuffer_ || !deleteRenderbuffers_ || !storage_ || !attach_ || !status_ || !blit_)
            return;
        GLint own = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &own);
        own_ = static_cast<GLuint>(own);
        genRenderbuffers_(2, buffers_);
        bindRenderbuffer_(GL_RENDERBUFFER, buffers_[0]);
        storage_(GL_RENDERBUFFER, kAntiAliasingSamples, GL_RGBA8, kSide, kSide);
        bindRenderbuffer_(GL_RENDERBUFFER, buffers_[1]);
        storage_(GL_RENDERBUFFER, kAntiAliasingSamples, GL_DEPTH_COMPONENT24, kSide, kSide);
        genFramebuffers_(1, &framebuffer_);
        bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
        attach_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[0]);
        attach_(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers_[1]);
        complete_ = status_(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        complete_ = complete_ && samples > 1;
        bindFramebuffer_(GL_FRAMEBUFFER, own_);
    }
    ~MultisampleTarget() {
        if (!deleteFramebuffers_) return;
        bindFramebuffer_(GL_FRAMEBUFFER, own_);
        deleteFramebuffers_(1, &framebuffer_);
        deleteRenderbuffers_(2, buffers_);
    }
    MultisampleTarget(const MultisampleTarget&) = delete;
    MultisampleTarget& operator=(const MultisampleTarget&) = delete;

    bool complete() const { return complete_; }
    void bind() { bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_); }
    // Resolves the samples into the context's framebuffer and binds that again.
    void resolve() {
        bindFramebuffer_(GL_READ_FRAMEBUFFER, framebuffer_);
        bindFramebuffer_(GL_DRAW_FRAMEBUFFER, own_);
        blit_(0, 0, kSide, kSide, 0, 0, kSide, kSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        bindFramebuffer_(GL_FRAMEBUFFER, own_);
    }

private:
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers_ = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer_ = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers_ = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers_ = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer_ = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers_ = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC storage_ = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC attach_ = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status_ = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit_ = nullptr;
    GLuint own_ = 0;
    GLuint framebuffer_ = 0;
    GLuint buffers_[2] = {};
    bool complete_ = false;
};

TEST_F(Overlays, WithSamplesTheDesignedPictureStaysExactUntilAntiAliasingIsOn) {
    // A square turned a little, so that its borders and its diagonal edge cross pixels slantwise.
    CompileList(Square(3.0f));
    CameraState camera = AxisCamera();
    NavigateMouseMove(camera, PlainColourOptions(), 0, 0, 0);
    NavigateMouseMove(camera, PlainColourOptions(), kMouseLeft, 20, 10);
    SceneExtras extras;
    extras.Edges = true;
    const std::vector<uint8_t> single = Frame(camera, PlainColourOptions(), extras);

    MultisampleTarget target;
    ASSERT_TRUE(target.complete());
    const auto sampled = [&](bool antiAliasing) {
        extras.AntiAliasing = antiAliasing;
        target.bind();
        SetProjection(0, 0, kSide, kSide, true);
        DrawScene(camera, PlainColourOptions(), extras, kList);
        target.resolve();
        glFinish();
        return context.readPixels();
    };
    // Neither the fill, the edge colour nor the background: a mix that only samples make.
    const auto mixed = [](const std::vector<uint8_t>& pixels) {
        int n = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const Rgba p = At(pixels, x, y);
                n += !Red(p) && !White(p) && !Black(p) ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(sampled(false), single);
    EXPECT_EQ(mixed(single), 0);
    const std::vector<uint8_t> smooth = sampled(true);
    EXPECT_GT(mixed(smooth), 20);
}

TEST_F(Overlays, ReducedPictureDrawsWidePointsInTheirColoursAndLeavesTheStateAsItWas) {
    ReducedPicture picture;
    // Two points facing the light: red on the left, blue on the right.
    picture.Positions = {-3, 0, 0, 3, 0, 0};
    picture.Normals = {0, 0, 1, 0, 0, 1};
    picture.Colors = {255, 0, 0, 255, 0, 0, 255, 255};
    picture.Step = 2;
    ViewOptions options;  // the materials' own colours, lit
    options.UseTextures = true;
    const auto frame = [&](bool materialColors) {
        options.MaterialColor = materialColors;
        return Frame(AxisCamera(), options, {}, [&] { DrawReducedPicture(picture, materialColors); });
    };
    const std::vector<uint8_t> pixels = frame(true);
    int reddish = 0, bluish = 0, wrongSide = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const Rgba p = At(pixels, x, y);
            const bool red = p.r > 150 && p.b<60, blue = p.b> 150 && p.r < 60;
            reddish += red ? 1 : 0;
            bluish += blue ? 1 : 0;
            wrongSide += (red && x >= kSide / 2) || (blue && x < kSide / 2) ? 1 : 0;
        }
    EXPECT_EQ(wrongSide, 0);
    // Points twice the size of the points mode's: 2 x 2 pixels each.
    EXPECT_EQ(reddish, 4);
    EXPECT_EQ(bluish, 4);
    EXPECT_FALSE(Enabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(Enabled(GL_TEXTURE_2D));
    EXPECT_FALSE(Enabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(Enabled(GL_COLOR_ARRAY));
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 1.0f);

    // Without the materials' colours, the designed grey.
    const std::vector<uint8_t> grey = frame(false);
    int greyPixels = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const Rgba p = At(grey, x, y);
            greyPixels += p.r > 100 && p.r == p.g && p.g == p.b ? 1 : 0;
        }
    EXPECT_EQ(greyPixels, 8);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The window's call: the same picture, and the points drawn once a frame although DrawScene has two passes
    // (with glow each drawing adds, so a second one would show).
    options.MaterialColor = true;
    SceneExtras edges;
    edges.Edges = true;
    SetProjection(0, 0, kSide, kSide, true);
    DrawReducedScene(AxisCamera(), options, edges, picture);
    glFinish();
    EXPECT_EQ(context.readPixels(), pixels);
    options.Lights = true;
    ApplyGlow(true, false);
    picture.Colors = {100, 0, 0, 255, 0, 0, 100, 255};
    const std::vector<uint8_t> twice = Frame(AxisCamera(), options, {}, [&] { DrawReducedPicture(picture, true); });
    SetProjection(0, 0, kSide, kSide, true);
    DrawReducedScene(AxisCamera(), options, {}, picture);
    glFinish();
    const std::vector<uint8_t> once = context.readPixels();
    const int centre = kSide / 2;
    int onceRed = 0, twiceRed = 0;
    for (int x = 0; x < centre; ++x) {
        onceRed = std::max(onceRed, At(once, x, centre).r);
        twiceRed = std::max(twiceRed, At(twice, x, centre).r);
    }
    EXPECT_GT(onceRed, 60);
    EXPECT_GT(twiceRed, onceRed + 40);
    ApplyGlow(false, false);
}

}  // namespace
