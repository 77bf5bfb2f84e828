/*
 * Starts from a default-constructed QSurfaceFormat, not the application's default format, and sets
 * the renderable type, profile, colour and depth sizes and double buffering on it.
 */
#include "SurfaceFormat.h"

namespace vorlan {

QSurfaceFormat ViewerSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

}  // namespace vorlan
