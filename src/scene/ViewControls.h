// The view controls beyond the designed mouse navigation: panning in the view plane, views along the axes,
// overlays over the model (edges, orientation axes, a ground grid), point size and line width, smooth points
// and lines, the reduced picture drawn while a large model is dragged, and the time a frame took. Everything is
// off or neutral by default: a frame drawn with default SceneExtras is the designed frame, pixel for pixel.
#pragma once

#include "ModelOverview.h"
#include "Scene.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace vorlan {

// ---------------------------------------------------------------------------------------------------------
// Pan. The offsets (CameraState::PanX, PanY) move the picture in the view plane after the camera has turned, so
// the model keeps its place on screen while it turns, and the start camera (CameraState{}) has none.

// Moves the view by a mouse movement of (dx, dy) pixels, y downwards, over a drawing area of width x height
// pixels (the same pixels as the movement): the point at the look centre follows the pointer. False, changing
// nothing, for a drawing area with no width or height.
bool PanView(CameraState& camera, const ViewOptions& options, int32_t dx, int32_t dy, int width, int height);
// A move of a pan drag (middle button, or Shift with the left one) to (x, y): pans by the movement from the
// last position taken, and takes (x, y). The window starts the drag with NavigateMouseMove(..., 0, x, y).
bool NavigatePanMove(CameraState& camera, const ViewOptions& options, int32_t x, int32_t y, int width, int height);

// ---------------------------------------------------------------------------------------------------------
// Views along the axes of the drawing: the eye on the +Z side looks at the model's front, +X its right side,
// +Y its top (the front then at the bottom of the picture). Opposite puts the eye on the other side. Designed
// is the turn of the start camera. Only the turn changes: distance and pan stay.
enum class AxisView { Front, Side, Top, Designed };
void TurnToAxisView(CameraState& camera, AxisView view, bool opposite = false);

// ---------------------------------------------------------------------------------------------------------
// Overlays and drawing settings of a frame, beyond the designed options.

// Samples a pixel that the window asks of its surface, so that anti-aliasing can be switched on without a new
// surface. A surface with samples draws the designed picture, pixel for pixel, while GL_MULTISAMPLE is off, and
// DrawScene with extras switches it with AntiAliasing.
inline constexpr int kAntiAliasingSamples = 4;

// Point size (the points mode) and line width (the lines mode, edges), in pixels.
inline constexpr float kMinThickness = 1.0f;
inline constexpr float kMaxThickness = 10.0f;
// One step per key press: the value moved by `steps` whole pixels within the range (a value outside the range,
// NaN included, is brought into it first).
float StepThickness(float value, int steps);

struct SceneExtras {
    bool Edges = false;               // each triangle's edges over the filled model, in a colour that stands out
    bool Axes = false;                // the model's axes in the bottom left corner, turned with the camera
    bool Grid = false;                // a ground grid under the model's box
    bool AntiAliasing = false;        // multisampling where the surface has samples; smooth points and lines
    float PointSize = kMinThickness;  // in logical pixels
    float LineWidth = kMinThickness;
    // Device pixels per logical pixel of the drawing area: sizes, widths and the axes' corner are multiplied by
    // it, so they look the same at every screen scale. Taken within 1..8.
    float PixelRatio = 1.0f;
    DrawnBox ModelBox;  // the box of the model on show (LoadedModel::Overview().Box), for the grid
};

// The designed frame (DrawScene of Scene.h) with the extras: point size and line width (which the designed
// DrawScene leaves as the caller set them), the grid under the model, smooth points or lines in those modes when
// anti-aliasing is on, then the edges, then the axes.
void DrawScene(const CameraState& camera, const ViewOptions& options, const SceneExtras& extras, uint32_t modelList);
void DrawScene(const CameraState& camera, const ViewOptions& options, const SceneExtras& extras,
               const std::function<void()>& drawModel);

// A colour that stands out against the given one (red, green, blue in 0..1): near black on light colours, near
// white on dark ones. The edges stand out against the background behind the model this way.
struct Rgb {
    float R, G, B;
};
Rgb ContrastingColor(Rgb color);

// The ground grid for a model's box: a square of lines in the plane Y = Height, just under the box, centred under
// it and reaching past it on every side, Step apart (1, 2 or 5 times a power of ten). An empty box gives the
// grid of a model of the drawn extent around the origin.
struct GridLayout {
    float Height;
    float CenterX, CenterZ;
    float HalfSize;  // a whole number of steps
    float Step;
};
GridLayout MakeGridLayout(const DrawnBox& box);

// The side of the axes' corner square in device pixels for a drawing area of width x height device pixels: a
// fifth of its smaller side, at least 32 and at most 128 logical pixels (never more than the area itself).
int AxesCornerSide(int width, int height, float pixelRatio);
float PixelRatioInRange(float ratio);

// ---------------------------------------------------------------------------------------------------------
// The reduced picture's points, twice the current point size, lit, in their materials' colours (the designed
// grey when materialColors is false), untextured. Leaves the GL state as it found it.
void DrawReducedPicture(const ReducedPicture& picture, bool materialColors);
// The frame of DrawScene with the reduced picture in place of the model list: the points once (the two passes of
// the frame are for the two windings of triangles; culling does not act on points), and no edges (points have
// none).
void DrawReducedScene(const CameraState& camera, const ViewOptions& options, const SceneExtras& extras,
                      const ReducedPicture& picture);

// ---------------------------------------------------------------------------------------------------------
// Frame time, and the choice between the full and the reduced picture while the mouse drags.

// A full frame slower than this makes a drag draw the reduced picture.
inline constexpr double kSlowFrameMs = 50.0;

class FrameClock {
public:
    // Around a frame: Start before drawing; Stop after it waits for GL to finish drawing (software GL draws
    // when it is asked to finish or swap), then records the time with what was drawn.
    void Start();
    void Stop(int64_t triangles, bool reduced);
    // What Stop records; also usable on its own with a time measured elsewhere.
    void Record(double milliseconds, int64_t triangles, bool reduced);

    bool HasFrame() const { return frames_ > 0; }
    double LastMs() const { return lastMs_; }                 // the last frame, full or reduced
    int64_t LastTriangles() const { return lastTriangles_; }  // triangles the last frame drew
    bool LastReduced() const { return lastReduced_; }         // whether it was the reduced picture
    double LastFullMs() const { return lastFullMs_; }         // the last full picture; 0 before any
    // Whether the next frame should be the reduced picture: only during a drag, only when there is one, and only
    // when the last full frame was slow. The full picture is drawn again when the mouse stops, and its time
    // decides the next drag.
    bool DrawReduced(bool dragging, bool haveReducedPicture) const {
        return dragging && haveReducedPicture && lastFullMs_ > kSlowFrameMs;
    }

private:
    std::chrono::steady_clock::time_point start_{};
    int64_t frames_ = 0;
    double lastMs_ = 0.0;
    int64_t lastTriangles_ = 0;
    bool lastReduced_ = false;
    double lastFullMs_ = 0.0;
};

}  // namespace vorlan
