/*
 * Camera arithmetic for wheel zoom and fitting, both kept within the view-distance limits, and the
 * GL call that widens points and lines.
 */
#include "ViewComforts.h"

#include "ViewFit.h"

#include <GL/gl.h>

#include <algorithm>

namespace vorlan::viewer {

bool ZoomBySteps(CameraState& camera, float units) {
    const float wanted = std::clamp(camera.ViewDistance - units, kNearestViewDistance, kFarthestViewDistance);
    // At a limit the clamp gives back the present distance: at 1.0, zooming in by 2 stays 1.0 and
    // reports no change.
    if (wanted == camera.ViewDistance) return false;
    camera.ViewDistance = wanted;
    return true;
}

std::optional<float> FitViewDistance(const ModelData& store, const CameraState& camera, float aspect) {
    // The window turns about the look centre, so the fit keeps it where it is.
    const std::optional<ViewFit> fit = FitModelInOutsideView(store, camera, aspect, false);
    if (!fit) return std::nullopt;
    return static_cast<float>(
        std::clamp(fit->ViewDistance, double(kNearestViewDistance), double(kFarthestViewDistance)));
}

void ApplyPixelRatio(double ratio) {
    const auto width = static_cast<GLfloat>(std::max(1.0, ratio));
    glPointSize(width);
    glLineWidth(width);
}

}  // namespace vorlan::viewer
