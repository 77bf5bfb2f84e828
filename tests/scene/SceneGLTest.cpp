// The scene's GL side on a real headless context: state read back with glGet*, frames read back as pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BODLoader.h"
#include "HeadlessContext.h"
#include "Scene.h"
#include "StandInScene.h"

using namespace vorlan;
using testsupport::AxisCamera;
using testsupport::PlainColourOptions;

namespace {

constexpr int kSide = 64;

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// The list that the stand-ins are compiled into and DrawScene calls.
constexpr uint32_t kStandInList = 1;

class SceneGL : public ::testing::Test {
protected:
    HeadlessContext context{kSide, kSide};

    void SetUp() override { SetupInitialGLState(); }

    // x to the right, y downwards, as a picture is stored.
    static Rgba At(const std::vector<uint8_t>& pixels, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    static bool IsRed(const Rgba& p) { return p.r > 200 && p.g < 40 && p.b < 40; }

    static int CountRed(const std::vector<uint8_t>& pixels, int fromX, int toX) {
        int count = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = fromX; x < toX; ++x) count += IsRed(At(pixels, x, y)) ? 1 : 0;
        return count;
    }

    static bool Enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }
    static GLint Integer(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    static bool DepthWrites() {
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        return mask == GL_TRUE;
    }
    static std::array<GLfloat, 16> Matrix(GLenum which) {
        std::array<GLfloat, 16> m{};
        glGetFloatv(which, m.data());
        return m;
    }

    // A stand-in for the model list: red triangles facing +Z, lit head-on. Ends as the real list does, with
    // depth writes on and the alpha blend function.
    static void CompileList(const std::vector<std::array<float, 9>>& triangles) {
        glNewList(kStandInList, GL_COMPILE);
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        for (const auto& t : triangles) {
            glBegin(GL_TRIANGLES);
            glNormal3f(0.0f, 0.0f, 1.0f);
            for (size_t k = 0; k < 3; ++k) glVertex3f(t[3 * k], t[3 * k + 1], t[3 * k + 2]);
            glEnd();
        }
        glDepthMask(GL_TRUE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEndList();
    }

    // CompileList's triangles show in plain red with PlainColourOptions, straight down Z from AxisCamera.

    std::vector<uint8_t> Frame(const CameraState& camera, const ViewOptions& options) {
        SetProjection(0, 0, kSide, kSide, options.ViewPosition);
        DrawScene(camera, options, kStandInList);
        glFinish();
        return context.readPixels();
    }
};

TEST_F(SceneGL, InitialStateIsSet) {
    for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_COLOR_MATERIAL})
        EXPECT_TRUE(Enabled(cap)) << std::hex << cap;
    EXPECT_FALSE(Enabled(GL_BLEND));  // the display options switch blending, not the set-up
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneGL, ClearColourComesFromTheLow24BitsOfTheColorref) {
    struct Case {
        int32_t colorref;
        int red, green, blue;  // out of 255
    };
    const Case cases[] = {
        {0xBF8080, 128, 128, 191},   {static_cast<int32_t>(0xFFBF8080u), 128, 128, 191},
        {0x01BF8080, 128, 128, 191}, {0x123456, 0x56, 0x34, 0x12},
        {0x00FFFFFF, 255, 255, 255}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorref);
        ApplyBackgroundColor(c.colorref);
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[0], static_cast<float>(c.red / 255.0));
        EXPECT_EQ(clear[1], static_cast<float>(c.green / 255.0));
        EXPECT_EQ(clear[2], static_cast<float>(c.blue / 255.0));
        EXPECT_EQ(clear[3], 1.0f);
    }
}

TEST_F(SceneGL, FrameWithoutModelListShowsOnlyTheBackground) {
    ASSERT_FALSE(glIsList(1));
    ApplyBackgroundColor(0xBF8080);
    const std::vector<uint8_t> pixels = Frame(CameraState{}, ViewOptions{});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) ASSERT_EQ(At(pixels, x, y), (Rgba{128, 128, 191, 255})) << x << "," << y;
}

// Click sequences of the glow and transparency boxes, each box's handler seeing the other box's state.
TEST_F(SceneGL, GlowAndTransparencyKeepBlendingOnWhileEitherIsOn) {
    enum Box { kGlow, kTransp };
    struct Click {
        Box box;
        bool on;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        bool blend;
        GLenum src, dst;
        bool depthWrites;  // depth writes are off before the clicks, as a glow frame without a list leaves them
    };
    const Case cases[] = {
        {"glow on", {{kGlow, true}}, true, GL_ONE, GL_ONE, false},
        {"glow on, transparency on, glow off",
         {{kGlow, true}, {kTransp, true}, {kGlow, false}},
         true,
         GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA,
         true},
        {"... then transparency off",
         {{kGlow, true}, {kTransp, true}, {kGlow, false}, {kTransp, false}},
         false,
         GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA,
         true},
        {"transparency on, glow on, transparency off",
         {{kTransp, true}, {kGlow, true}, {kTransp, false}},
         true,
         GL_ONE,
         GL_ONE,
         false},
        {"transparency on keeps the blend function",
         {{kTransp, true}},
         true,
         GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA,
         false},
        {"glow off when already off still turns depth writes on",
         {{kGlow, false}},
         false,
         GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        bool lights = false, transp = false;
        for (const Click& click : c.clicks) {
            if (click.box == kGlow) {
                lights = click.on;
                ApplyGlow(lights, transp);
            } else {
                transp = click.on;
                ApplyTransparency(transp, lights);
            }
        }
        EXPECT_EQ(Enabled(GL_BLEND), c.blend);
        EXPECT_EQ(Integer(GL_BLEND_SRC), static_cast<GLint>(c.src));
        EXPECT_EQ(Integer(GL_BLEND_DST), static_cast<GLint>(c.dst));
        EXPECT_EQ(DepthWrites(), c.depthWrites);
    }
}

TEST_F(SceneGL, DrawingModeTakesOnlyTheExactNames) {
    struct Case {
        const char* modelType;
        GLint mode;  // after "Lines" was set
    };
    const Case cases[] = {
        {"Points", GL_POINT}, {"Lines", GL_LINE}, {"Fill", GL_FILL},
        {"fill", GL_LINE},    {"", GL_LINE},      {"Fill ", GL_LINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modelType);
        ApplyDrawingMode("Lines");
        ApplyDrawingMode(c.modelType);
        GLint modes[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], c.mode);
        EXPECT_EQ(modes[1], c.mode);
    }
}

TEST_F(SceneGL, ProjectionOfTheDrawingAreaAtTheDefaultWindowSize) {
    const float aspect = 582.0f / 456.0f;
    ASSERT_TRUE(SetProjection(0, 25, 582, 456, true));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 25);
    EXPECT_EQ(viewport[2], 582);
    EXPECT_EQ(viewport[3], 456);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);

    // Outside: frustum -aspect..aspect, -1..1, near 4, far 50, and the base translation of 10.
    auto p = Matrix(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(p[5] / p[0], 1.276, 1e-3);
    EXPECT_NEAR(p[0], 4.0 / aspect, 1e-5);
    EXPECT_NEAR(p[5], 4.0, 1e-5);
    EXPECT_NEAR(p[10], -54.0 / 46.0, 1e-5);
    EXPECT_NEAR(p[14], -400.0 / 46.0, 1e-4);
    EXPECT_EQ(p[11], -1.0f);
    auto m = Matrix(GL_MODELVIEW_MATRIX);
    EXPECT_EQ(m[14], -10.0f);
    EXPECT_EQ(m[0], 1.0f);

    // Inside: 60 degrees, near 0.1, far 35, modelview identity.
    ASSERT_TRUE(SetProjection(0, 25, 582, 456, false));
    p = Matrix(GL_PROJECTION_MATRIX);
    const double f = 1.0 / std::tan(30.0 * 3.14159265358979323846 / 180.0);
    EXPECT_NEAR(p[0], f / aspect, 1e-5);
    EXPECT_NEAR(p[5], f, 1e-5);
    EXPECT_NEAR(p[10], -35.1 / 34.9, 1e-5);
    EXPECT_NEAR(p[14], -7.0 / 34.9, 1e-5);
    m = Matrix(GL_MODELVIEW_MATRIX);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST_F(SceneGL, EmptyDrawingAreaKeepsTheLastProjection) {
    ASSERT_TRUE(SetProjection(0, 25, 582, 456, true));
    const auto projection = Matrix(GL_PROJECTION_MATRIX);
    const auto modelview = Matrix(GL_MODELVIEW_MATRIX);
    for (const auto& [w, h] : {std::pair{582, 0}, std::pair{0, 456}, std::pair{-160, 456}, std::pair{582, -67}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        EXPECT_FALSE(SetProjection(0, 25, w, h, false));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 582);
        EXPECT_EQ(viewport[3], 456);
        EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);
        EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), modelview);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(SceneGL, FrameLeavesTheStateTheNextFrameExpects) {
    struct Case {
        bool textures, materialColor;
    };
    for (const Case c : {Case{true, true}, Case{false, false}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "textures " << c.textures << ", material colour " << c.materialColor);
        ViewOptions options;
        options.UseTextures = c.textures;
        options.MaterialColor = c.materialColor;
        CameraState camera;
        camera.EyeDir = {1.0f, 0.0f, 0.0f};  // a camera turned away from Z
        camera.ViewDistance = 7.0f;
        SetProjection(0, 0, kSide, kSide, true);
        const auto base = Matrix(GL_MODELVIEW_MATRIX);
        DrawScene(camera, options, kStandInList);
        EXPECT_EQ(Enabled(GL_TEXTURE_2D), c.textures);
        EXPECT_EQ(Enabled(GL_COLOR_MATERIAL), !c.materialColor);
        EXPECT_FALSE(Enabled(GL_CULL_FACE));
        EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
        EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), 1);
        EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), base);
        // The light is placed under the base matrix, before the camera turns: it shines along the view.
        GLfloat light[4] = {};
        glGetLightfv(GL_LIGHT0, GL_POSITION, light);
        EXPECT_EQ(light[0], 0.0f);
        EXPECT_EQ(light[1], 0.0f);
        EXPECT_EQ(light[2], 7.0f);
        EXPECT_EQ(light[3], 0.0f);
    }
}

TEST_F(SceneGL, BothWindingsOfTheModelAreDrawn) {
    // Seen from +Z: the left triangle is wound clockwise, the right one counter-clockwise.
    CompileList({{-5, -2, 0, -3, 2, 0, -1, -2, 0}, {1, -2, 0, 5, -2, 0, 3, 2, 0}});
    ApplyBackgroundColor(0);
    const std::vector<uint8_t> pixels = Frame(AxisCamera(), PlainColourOptions(true));
    EXPECT_TRUE(IsRed(At(pixels, kSide / 2 - 12, kSide / 2)));
    EXPECT_TRUE(IsRed(At(pixels, kSide / 2 + 12, kSide / 2)));
    EXPECT_FALSE(IsRed(At(pixels, kSide / 2, kSide / 2)));
}

TEST_F(SceneGL, OutsideEyeStandsViewDistanceTimesEyeDirPlusTenAway) {
    // A square of half-side 3 at the look centre; at eye distance d its half-width on screen is
    // 3 / d * 4 (near plane 4, frustum half-height 1) in units of half the picture.
    CompileList({{-3, -3, 0, 3, -3, 0, 3, 3, 0}, {-3, -3, 0, 3, 3, 0, -3, 3, 0}});
    ApplyBackgroundColor(0);
    for (const float viewDistance : {20.0f, 5.0f}) {
        SCOPED_TRACE(viewDistance);
        CameraState camera = AxisCamera();
        camera.ViewDistance = viewDistance;
        const std::vector<uint8_t> pixels = Frame(camera, PlainColourOptions(true));
        int width = 0;
        for (int x = 0; x < kSide; ++x) width += IsRed(At(pixels, x, kSide / 2)) ? 1 : 0;
        const double expected = 3.0 / (viewDistance + 10.0) * 4.0 * kSide;
        EXPECT_NEAR(width, expected, 1.5);
    }
}

TEST_F(SceneGL, InsideViewLooksTheSameWayWithoutMirroringAndIgnoresDistance) {
    // A triangle right of the viewing axis, in front of both cameras (the inside camera is at the centre).
    CompileList({{1, -1, -5, 3, -1, -5, 2, 1, -5}});
    ApplyBackgroundColor(0);
    CameraState camera = AxisCamera();
    for (const bool outside : {true, false}) {
        SCOPED_TRACE(outside ? "outside" : "inside");
        const std::vector<uint8_t> pixels = Frame(camera, PlainColourOptions(outside));
        EXPECT_GT(CountRed(pixels, kSide / 2, kSide), 0);
        EXPECT_EQ(CountRed(pixels, 0, kSide / 2), 0);
    }

    camera.ViewDistance = 20.0f;
    const std::vector<uint8_t> far = Frame(camera, PlainColourOptions(false));
    camera.ViewDistance = 1.0f;
    const std::vector<uint8_t> near = Frame(camera, PlainColourOptions(false));
    EXPECT_EQ(far, near);
    // ...while outside it moves the eye.
    const std::vector<uint8_t> outsideNear = Frame(camera, PlainColourOptions(true));
    camera.ViewDistance = 20.0f;
    EXPECT_NE(Frame(camera, PlainColourOptions(true)), outsideNear);
}

TEST_F(SceneGL, GlowWithoutModelListLeavesDepthWritesOff) {
    ViewOptions options;
    options.Lights = true;
    ApplyGlow(true, false);
    Frame(CameraState{}, options);
    EXPECT_FALSE(DepthWrites());
    EXPECT_TRUE(Enabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE);

    // A list that ends as the model list does turns them back on, after each pass.
    CompileList({});
    Frame(CameraState{}, options);
    EXPECT_TRUE(DepthWrites());
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
}

TEST_F(SceneGL, GlowIsSetUpAgainBeforeTheSecondPass) {
    // Two overlapping triangles of opposite windings, one per pass, in a list that ends as the model list
    // does (alpha blend, depth writes on). With glow, both passes add onto black: 0.25 + 0.25. A second
    // pass without the glow set-up would blend by alpha and leave 0.25.
    glNewList(kStandInList, GL_COMPILE);
    glDisable(GL_LIGHTING);
    glColor3f(0.25f, 0.0f, 0.0f);
    glBegin(GL_TRIANGLES);
    glVertex3f(-3, -3, -1), glVertex3f(0, 3, -1), glVertex3f(3, -3, -1);  // clockwise from +Z, behind
    glVertex3f(-3, -3, 1), glVertex3f(3, -3, 1), glVertex3f(0, 3, 1);     // counter-clockwise, in front
    glEnd();
    glEnable(GL_LIGHTING);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEndList();
    ApplyBackgroundColor(0);
    ViewOptions options = PlainColourOptions(true);
    options.Lights = true;
    ApplyGlow(true, false);
    const std::vector<uint8_t> pixels = Frame(AxisCamera(), options);
    const Rgba centre = At(pixels, kSide / 2, kSide / 2);
    EXPECT_NEAR(centre.r, 128, 2);
    EXPECT_EQ(centre.g, 0);
}

TEST_F(SceneGL, BuiltInModelFillsTheMiddleOfThePicture) {
    ModelStore store;
    FillDefaultModel(store);
    TextureNames textures;
    CompileModelList(store, textures, kStandInList);
    ApplyBackgroundColor(0xBF8080);
    const Rgba background{128, 128, 191, 255};
    const std::vector<uint8_t> pixels = Frame(CameraState{}, ViewOptions{});
    int middle = 0;
    for (int y = kSide / 2 - 4; y < kSide / 2 + 4; ++y)
        for (int x = kSide / 2 - 4; x < kSide / 2 + 4; ++x) middle += At(pixels, x, y) == background ? 0 : 1;
    EXPECT_EQ(middle, 64);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{kSide - 1, 0}, std::pair{0, kSide - 1}, std::pair{kSide - 1, kSide - 1}})
        EXPECT_EQ(At(pixels, x, y), background) << x << "," << y;

    // With the real list present, a glow frame ends with depth writes on and the alpha blend again.
    ViewOptions glow;
    glow.Lights = true;
    ApplyGlow(true, false);
    const std::vector<uint8_t> glowing = Frame(CameraState{}, glow);
    EXPECT_TRUE(DepthWrites());
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_NE(glowing, pixels);
}

}  // namespace
