// The scene: camera state and mouse navigation, projection, the GL state of the display options, and one
// frame of the model. No Qt: the viewer window and the command-line renderer both draw through this, so a
// rendered picture is exactly what the window shows.
//
// All camera arithmetic is single precision: the window and the command-line renderer must turn the camera by
// the same bits, and the turn rates are tuned to float rounding (see Camera.cpp).
#pragma once

#include "DrawingRules.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vorlan {

struct TVector3 {
    float X;
    float Y;
    float Z;
};

// Each reads its inputs completely before it writes, so the result may alias an input.
TVector3 VectorNormal(const TVector3& A, const TVector3& B);  // unit vector of B x A; zero when parallel
TVector3 VectorNormalize(const TVector3& V);                  // V / |V|; zero stays zero
TVector3 VectorAdd(const TVector3& A, const TVector3& B);
TVector3 VectorScale(const TVector3& V, float s);

struct CameraState {
    TVector3 EyeDir{-0.279933f, 0.576884f, 0.775324f};  // from the look centre towards the eye
    TVector3 LookCenter{0.0f, 0.0f, 0.0f};              // never changes
    TVector3 UpDir{0.0f, 1.0f, 0.0f};
    float ViewDistance = vorlan::kDefaultViewDistance;  // kept within vorlan::ViewDistanceInRange
    int32_t LastMouseX = 0;                             // last mouse position taken into account, in logical pixels
    int32_t LastMouseY = 0;
    float TurnX = 0.0f;  // turn amounts of the last left-button move
    float TurnY = 0.0f;
    float PanX = 0.0f;  // the picture's offset in the view plane, drawing units to the right and up (ViewControls.h)
    float PanY = 0.0f;
};

// The states of the check boxes that drawing and navigation read directly. Each is a row of the option table
// (DisplayOptions.h), which gives its default.
struct ViewOptions {
    ViewOptions();
    bool UseTextures{};
    bool MaterialColor{};  // checked: the materials' own colours
    bool ViewPosition{};   // checked: outside view; unchecked: inside view
    bool Lights{};         // glow
    bool Transp{};
    bool RotateX{};
    bool RotateY{};
};

enum MouseButton : unsigned { kMouseLeft = 1u, kMouseRight = 2u };

// Mouse navigation over the drawing area. x, y in logical pixels, y downwards. Returns true when the camera
// changed in a way that needs a frame.
bool NavigateMouseMove(CameraState& camera, const ViewOptions& options, unsigned buttons, int32_t x, int32_t y);

// The OpenGL state that holds for the whole run (lighting, depth test, ...), set once on a new context.
void SetupInitialGLState();
// Sets the clear colour from a COLORREF (0x00BBGGRR): each channel masked in place and divided by its
// place value times 255.
void ApplyBackgroundColor(int32_t colorref);
// Viewport (x, y, w, h in device pixels) and projection of the outside or inside view, then the base
// modelview. A drawing area with no height or width keeps the last projection: returns false and changes
// nothing.
bool SetProjection(int x, int y, int w, int h, bool outside);
// One frame without the buffer swap: texturing and material colours from the boxes, clear, light, camera (with
// its pan), both windings of the model list under back-face culling, with the glow set-up before each pass.
// ViewControls.h adds the overlays and settings beyond the designed ones.
void DrawScene(const CameraState& camera, const ViewOptions& options, uint32_t modelList);
// The same frame with the model drawn by `drawModel` wherever the list would be called: the benchmarks set
// the list against the same triangles drawn from a vertex buffer.
void DrawScene(const CameraState& camera, const ViewOptions& options, const std::function<void()>& drawModel);

// The GL state of the display options. Each mirrors its handler's rule; none draws.
// A drawing mode of the option table ("Points", "Lines", "Fill") sets the polygon mode of both faces; anything
// else sets nothing.
void ApplyDrawingMode(const std::string& modelType);
void ApplyGlow(bool lights, bool transp);          // blending and depth writes when glow changes
void ApplyTransparency(bool transp, bool lights);  // blending when transparency changes

}  // namespace vorlan
