// The view controls' arithmetic (pan, axis views, thickness, the grid's layout, the edges' colour), the reduced
// picture's draw call and the frame clock. The overlays themselves are drawn with the frame, in Scene.cpp.
#include "ViewControls.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "DrawingRules.h"

namespace vorlan {

namespace {

// The inside view has no look centre at a distance: its pan follows the pointer at the depth of the model's
// drawn extent, where most of the model stands from an eye inside it.
constexpr double kInsidePanDepth = kDrawnExtent;
// Half the inside view's 60 degree field, as SetProjection sets it.
const double kInsideHalfFieldTan = std::tan(30.0 * 3.14159265358979323846 / 180.0);

// Drawing units per pixel at the look centre's depth, for a drawing area `height` pixels high.
double UnitsPerPixel(const CameraState& camera, const ViewOptions& options, int height) {
    if (options.ViewPosition) {
        // The frustum is 2 units high at the near plane (4): 2 * depth / 4 at the depth of the centre, which is
        // the base translation (10) plus the eye's distance.
        const double depth = 10.0 + static_cast<double>(camera.ViewDistance);
        return depth / 2.0 / height;
    }
    return 2.0 * kInsidePanDepth * kInsideHalfFieldTan / height;
}

}  // namespace

bool PanView(CameraState& camera, const ViewOptions& options, int32_t dx, int32_t dy, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const double units = UnitsPerPixel(camera, options, height);
    const double panX = static_cast<double>(camera.PanX) + static_cast<double>(dx) * units;
    const double panY = static_cast<double>(camera.PanY) - static_cast<double>(dy) * units;
    // The model is long out of sight before this, but a float that overflows would never come back.
    constexpr double kLimit = 1.0e6;
    if (!(std::fabs(panX) < kLimit && std::fabs(panY) < kLimit)) return false;
    camera.PanX = static_cast<float>(panX);
    camera.PanY = static_cast<float>(panY);
    return dx != 0 || dy != 0;
}

bool NavigatePanMove(CameraState& camera, const ViewOptions& options, int32_t x, int32_t y, int width, int height) {
    // 64 bits: a stray extreme position must not overflow the difference.
    const int64_t dx = static_cast<int64_t>(x) - camera.LastMouseX;
    const int64_t dy = static_cast<int64_t>(y) - camera.LastMouseY;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const bool moved = PanView(camera, options, static_cast<int32_t>(std::clamp(dx, -kMax, kMax)),
                               static_cast<int32_t>(std::clamp(dy, -kMax, kMax)), width, height);
    camera.LastMouseX = x;
    camera.LastMouseY = y;
    return moved;
}

void TurnToAxisView(CameraState& camera, AxisView view, bool opposite) {
    const float sign = opposite ? -1.0f : 1.0f;
    switch (view) {
        case AxisView::Front:
            camera.EyeDir = {0.0f, 0.0f, sign};
            camera.UpDir = {0.0f, 1.0f, 0.0f};
            break;
        case AxisView::Side:
            camera.EyeDir = {sign, 0.0f, 0.0f};
            camera.UpDir = {0.0f, 1.0f, 0.0f};
            break;
        case AxisView::Top:
            // From above the front is at the bottom of the picture; from below, at its top.
            camera.EyeDir = {0.0f, sign, 0.0f};
            camera.UpDir = {0.0f, 0.0f, -sign};
            break;
        case AxisView::Designed: {
            const CameraState start;
            camera.EyeDir = VectorScale(start.EyeDir, sign);
            camera.UpDir = start.UpDir;
            break;
        }
    }
    camera.TurnX = 0.0f;
    camera.TurnY = 0.0f;
}

float StepThickness(float value, int steps) {
    const float inRange = std::isnan(value) ? kMinThickness : std::clamp(value, kMinThickness, kMaxThickness);
    return std::clamp(inRange + static_cast<float>(steps), kMinThickness, kMaxThickness);
}

Rgb ContrastingColor(Rgb color) {
    const float luminance = 0.2126f * color.R + 0.7152f * color.G + 0.0722f * color.B;
    return luminance > 0.5f ? Rgb{0.08f, 0.08f, 0.08f} : Rgb{0.95f, 0.95f, 0.95f};
}

GridLayout MakeGridLayout(const DrawnBox& given) {
    DrawnBox box = given;
    if (box.Empty) {
        const float extent = static_cast<float>(kDrawnExtent);
        box = DrawnBox{{-extent, -extent, -extent}, {extent, extent, extent}, false};
    }
    const float sizeX = box.Max[0] - box.Min[0];
    const float sizeY = box.Max[1] - box.Min[1];
    const float sizeZ = box.Max[2] - box.Min[2];
    // A quarter beyond the model on each side; a model without width or depth still gets a grid.
    float half = std::max(sizeX, sizeZ) / 2.0f * 1.25f;
    if (!(half > 0.0f)) half = 1.0f;
    // About five lines from the centre to each edge, at a step of 1, 2 or 5 times a power of ten.
    const double raw = half / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double mantissa = raw / power;
    const double step = (mantissa <= 1.0 ? 1.0 : mantissa <= 2.0 ? 2.0 : mantissa <= 5.0 ? 5.0 : 10.0) * power;
    GridLayout grid{};
    grid.Step = static_cast<float>(step);
    grid.HalfSize = static_cast<float>(std::ceil(half / step) * step);
    grid.CenterX = (box.Min[0] + box.Max[0]) / 2.0f;
    grid.CenterZ = (box.Min[2] + box.Max[2]) / 2.0f;
    // Just under the lowest point, so a flat base does not fight the grid for its pixels.
    grid.Height = box.Min[1] - std::max(sizeY, std::max(sizeX, sizeZ)) * 0.005f - 1.0e-3f;
    return grid;
}

float PixelRatioInRange(float ratio) { return std::isnan(ratio) ? 1.0f : std::clamp(ratio, 1.0f, 8.0f); }

int AxesCornerSide(int width, int height, float pixelRatio) {
    const float ratio = PixelRatioInRange(pixelRatio);
    const int smaller = std::max(0, std::min(width, height));
    const int side = std::clamp(smaller / 5, static_cast<int>(std::lround(32.0f * ratio)),
                                static_cast<int>(std::lround(128.0f * ratio)));
    return std::min(side, smaller);
}

void DrawReducedPicture(const ReducedPicture& picture, bool materialColors) {
    const size_t points = picture.Points();
    if (points == 0) return;
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_POINT_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // Twice the points mode's size (which carries the screen scale), so that neighbouring points close up.
    GLfloat size = 1.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    glPointSize(std::min(2.0f * size, 2.0f * kMaxThickness));
    // The point colours become ambient and diffuse; no shine and no glow of the last material drawn.
    glEnable(GL_COLOR_MATERIAL);
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, picture.Positions.data());
    if (picture.Normals.size() == points * 3) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, picture.Normals.data());
    }
    if (materialColors && picture.Colors.size() == points * 4) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, picture.Colors.data());
    } else {
        // The grey that every material gives when its own colours are off.
        glColor4f(0.8f, 0.8f, 0.8f, 1.0f);
    }
    // Pieces that a GLsizei can count: a picture is far smaller, but the arrays do not promise it.
    constexpr size_t kPiece = size_t{1} << 30;
    for (size_t first = 0; first < points; first += kPiece) {
        const size_t count = std::min(kPiece, points - first);
        glDrawArrays(GL_POINTS, static_cast<GLint>(first), static_cast<GLsizei>(count));
    }
    glPopClientAttrib();
    glPopAttrib();
}

void DrawReducedScene(const CameraState& camera, const ViewOptions& options, const SceneExtras& extras,
                      const ReducedPicture& picture) {
    SceneExtras withoutEdges = extras;
    withoutEdges.Edges = false;
    bool drawn = false;
    DrawScene(camera, options, withoutEdges, [&] {
        if (drawn) return;
        DrawReducedPicture(picture, options.MaterialColor);
        drawn = true;
    });
}

void FrameClock::Start() { start_ = std::chrono::steady_clock::now(); }

void FrameClock::Stop(int64_t triangles, bool reduced) {
    glFinish();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start_;
    Record(took.count(), triangles, reduced);
}

void FrameClock::Record(double milliseconds, int64_t triangles, bool reduced) {
    ++frames_;
    lastMs_ = milliseconds;
    lastTriangles_ = triangles;
    lastReduced_ = reduced;
    if (!reduced) lastFullMs_ = milliseconds;
}

}  // namespace vorlan
