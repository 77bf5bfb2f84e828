// Fitting a model into the outside view: where the eye goes, and where the look centre moves, so that the
// model's drawn triangles fill the picture. One rule for the window's "fit" key, which keeps the look centre
// and only moves the eye, and the renderer's centred pictures (thumbnails), which move both.
#pragma once

#include "Scene.h"

#include <optional>

namespace vorlan {

struct ModelData;

struct ViewFit {
    // How far the look centre moves across the picture, along the camera's side and up axes, in drawing units.
    double Across = 0;
    double Upward = 0;
    // The eye's distance from the (moved) look centre along the view axis, the base depth of the outside
    // projection included.
    double Depth = 0;
    // The camera's ViewDistance that puts the eye at Depth; it may lie beyond the window's range.
    double ViewDistance = 0;
};

// The fit of the model's drawn corners into the outside view of the given aspect (width / height) from the
// camera's present direction: every corner within the picture with a margin of a twentieth, and beyond the
// near plane by as much. `centre`: the look centre moves too, so that the picture of the model sits in the
// middle of the frame; otherwise Across and Upward are 0. Empty for a model without triangles.
std::optional<ViewFit> FitModelInOutsideView(const ModelData& model, const CameraState& camera, double aspect,
                                             bool centre);

}  // namespace vorlan
