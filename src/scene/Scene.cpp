// The GL side of the viewer: the state set once per context, the projection of the two views, one frame of
// the model, and the GL state that the display options own. Only GL and GLU: the window calls this from its
// paint and option handlers, the command-line renderer on a headless context.
#include "Scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "BODLoader.h"

namespace vorlan {

void SetupInitialGLState() {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    // On with the default function (GL_ALWAYS), so it passes every fragment: a glAlphaFunc is all it would take
    // to drop see-through texels.
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // These act on the default texture object only; model textures set their own filters when loaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void ApplyBackgroundColor(int32_t colorref) {
    // Each channel stays in its place and is divided by 255 times that place: the same quotient as
    // shifting down, rounded once to float. Bits above the low 24 are masked away.
    const uint32_t c = static_cast<uint32_t>(colorref);
    const float red = static_cast<float>(static_cast<double>(c & 0xFFu) / 255.0);
    const float green = static_cast<float>(static_cast<double>(c & 0xFF00u) / 65280.0);
    const float blue = static_cast<float>(static_cast<double>(c & 0xFF0000u) / 16711680.0);
    glClearColor(red, green, blue, 1.0f);
}

bool SetProjection(int x, int y, int w, int h, bool outside) {
    // A drawing area squeezed to nothing has no aspect ratio; the last projection stays until the next
    // resize gives a real one.
    if (w <= 0 || h <= 0) return false;
    const float aspect = static_cast<float>(static_cast<double>(w) / static_cast<double>(h));
    glViewport(x, y, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (outside) {
        glFrustum(-aspect, aspect, -1.0, 1.0, kOutsideNear, kOutsideFar);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The base modelview: the camera transform of every frame is multiplied onto this.
        glTranslatef(0.0f, 0.0f, -kOutsideBaseDepth);
    } else {
        gluPerspective(kInsideFieldOfView, aspect, kInsideNear, kInsideFar);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    return true;
}

namespace {

// The model list restores the depth mask and the alpha blend function at its end, so glow has to be set up
// again before each pass.
void ModelPass(const ViewOptions& options, const std::function<void()>& drawModel) {
    if (options.Lights) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(GL_FALSE);
    }
    drawModel();
}

}  // namespace

void DrawScene(const CameraState& camera, const ViewOptions& options, uint32_t modelList) {
    DrawScene(camera, options, [modelList] { glCallList(modelList); });
}

void DrawScene(const CameraState& camera, const ViewOptions& options, const std::function<void()>& drawModel) {
    if (options.UseTextures) {
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    // Checked means the materials' own colours, so the current colour must not replace them.
    if (options.MaterialColor) {
        glDisable(GL_COLOR_MATERIAL);
    } else {
        glEnable(GL_COLOR_MATERIAL);
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A directional light along the viewing axis, set under the base matrix so that it moves with the
    // camera; w = 0 makes the length irrelevant.
    const GLfloat lightPosition[4] = {0.0f, 0.0f, camera.ViewDistance, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);

    glPushMatrix();
    const TVector3& eyeDir = camera.EyeDir;
    const TVector3& center = camera.LookCenter;
    const TVector3& up = camera.UpDir;
    if (options.ViewPosition) {
        const float eyeX = eyeDir.X * camera.ViewDistance;
        const float eyeY = eyeDir.Y * camera.ViewDistance;
        const float eyeZ = eyeDir.Z * camera.ViewDistance;
        gluLookAt(eyeX, eyeY, eyeZ, center.X, center.Y, center.Z, up.X, up.Y, up.Z);
    } else {
        // Looking from the centre at the point EyeDir looks the wrong way; the half turn makes the inside
        // view face the same direction as the outside one, without mirroring.
        glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
        gluLookAt(center.X, center.Y, center.Z, eyeDir.X, eyeDir.Y, eyeDir.Z, up.X, up.Y, up.Z);
    }

    // Each triangle is front-facing in exactly one of the two windings, so culling the back faces draws
    // every triangle once, the clockwise ones first, lit with its normal as stored.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    ModelPass(options, drawModel);
    glFrontFace(GL_CCW);
    ModelPass(options, drawModel);
    glDisable(GL_CULL_FACE);

    glPopMatrix();
}

void ApplyGlow(bool lights, bool transp) {
    if (lights) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    } else {
        // Frames drawn with glow may have left depth writes off (when no model list reset them).
        glDepthMask(GL_TRUE);
        if (!transp) glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void ApplyTransparency(bool transp, bool lights) {
    // Blending is on exactly while glow or transparency is; the blend function is glow's business.
    if (transp) {
        glEnable(GL_BLEND);
    } else if (!lights) {
        glDisable(GL_BLEND);
    }
}

}  // namespace vorlan
