// The camera and drawing comforts of the window that need no Qt: zooming by steps (the mouse wheel), fitting
// the model into the view, and points and lines as thick as the screen's pixel ratio.
#pragma once

#include "Scene.h"

#include <optional>

namespace vorlan {
struct ModelData;
}

namespace vorlan::viewer {

inline constexpr float kNearestViewDistance = 1.0f;
inline constexpr float kFarthestViewDistance = 25.0f;

// Brings the eye `units` nearer (farther when negative), stopping at the limits of the view distance. True when
// the distance changed.
bool ZoomBySteps(CameraState& camera, float units);

// The view distance, within the limits, at which the model's drawn vertices just fill the outside view of the
// given aspect (width / height) from the camera's present direction, with a small margin. Empty for a model
// without triangles.
std::optional<float> FitViewDistance(const ModelData& model, const CameraState& camera, float aspect);

// Points and lines drawn `ratio` device pixels wide, so they look the same at every screen scale. Needs a current
// GL context.
void ApplyPixelRatio(double ratio);

}  // namespace vorlan::viewer
