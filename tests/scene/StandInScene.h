// What the scene tests that draw stand-in lists of unlit red triangles share: the options that show such a list
// in its own colour, and a camera looking straight down the Z axis.
#pragma once

#include "Scene.h"

namespace testsupport {

// The current colour, not the materials' (the stand-ins have none), from outside or inside.
inline vorlan::ViewOptions PlainColourOptions(bool outside = true) {
    vorlan::ViewOptions options;
    options.MaterialColor = false;
    options.ViewPosition = outside;
    return options;
}

inline vorlan::CameraState AxisCamera() {
    vorlan::CameraState camera;
    camera.EyeDir = {0.0f, 0.0f, 1.0f};
    return camera;
}

}  // namespace testsupport
