// The GL side of the viewer: the state set once per context, the projection of the two views, one frame of
// the model, and the GL state that the display options own. Only GL and GLU: the window calls this from its
// paint and option handlers, the command-line renderer on a headless context.
#include "Scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "BODLoader.h"
#include "ViewControls.h"

#include <algorithm>
#include <cmath>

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

GLint FrontPolygonMode() {
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    return modes[0];
}

Rgb ClearColor() {
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    return {clear[0], clear[1], clear[2]};
}

// Smooth lines are drawn as coverage in alpha: they need blending by alpha.
void SmoothLines() {
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void DrawGrid(const GridLayout& grid, float pixelRatio, bool smooth) {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glLineWidth(pixelRatio);
    if (smooth) SmoothLines();
    // Half-way between the background and its contrast: visible, and quieter than the model.
    const Rgb back = ClearColor();
    const Rgb contrast = ContrastingColor(back);
    glColor4f((back.R + contrast.R) / 2, (back.G + contrast.G) / 2, (back.B + contrast.B) / 2, 1.0f);
    const int lines = static_cast<int>(std::lround(2.0f * grid.HalfSize / grid.Step));
    const float x0 = grid.CenterX - grid.HalfSize;
    const float z0 = grid.CenterZ - grid.HalfSize;
    glBegin(GL_LINES);
    for (int i = 0; i <= lines; ++i) {
        const float offset = static_cast<float>(i) * grid.Step;
        glVertex3f(x0 + offset, grid.Height, z0);
        glVertex3f(x0 + offset, grid.Height, z0 + 2 * grid.HalfSize);
        glVertex3f(x0, grid.Height, z0 + offset);
        glVertex3f(x0 + 2 * grid.HalfSize, grid.Height, z0 + offset);
    }
    glEnd();
    glPopAttrib();
}

// The model drawn again as lines in one colour, pulled towards the eye by a polygon offset so that each edge
// wins the depth test against its own filled triangle. The model draws its own colours and materials, so the
// colour comes from fog at full strength, which replaces whatever colour a fragment has. Every state the pass
// or the model changes goes back as it was.
void DrawEdges(const std::function<void()>& drawModel, bool smooth) {
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_FOG_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_LIGHTING_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    if (smooth) SmoothLines();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(-1.0f, -1.0f);
    const Rgb color = ContrastingColor(ClearColor());
    const GLfloat fogColor[4] = {color.R, color.G, color.B, 1.0f};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP);
    // Every fragment is at least the inside view's near distance (0.1) from the eye: exp(-1e6 * 0.1) is 0.
    glFogf(GL_FOG_DENSITY, 1.0e6f);
    glFogfv(GL_FOG_COLOR, fogColor);
    drawModel();
    glPopAttrib();
}

// The model's own axes (X mirrored back, as the file has it) in a square in the bottom left corner, turned as the
// camera turns the model: X red, Y green, Z blue.
void DrawAxes(const CameraState& camera, const ViewOptions& options, float pixelRatio, bool smooth) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLint side = AxesCornerSide(viewport[2], viewport[3], pixelRatio);
    glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT |
                 GL_TRANSFORM_BIT);
    glViewport(viewport[0], viewport[1], side, side);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    if (smooth) SmoothLines();
    glLineWidth(2.0f * pixelRatio);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1.25, 1.25, -1.25, 1.25, -2.0, 2.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const TVector3& eye = camera.EyeDir;
    const TVector3& up = camera.UpDir;
    if (options.ViewPosition) {
        gluLookAt(eye.X, eye.Y, eye.Z, 0.0, 0.0, 0.0, up.X, up.Y, up.Z);
    } else {
        glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
        gluLookAt(0.0, 0.0, 0.0, eye.X, eye.Y, eye.Z, up.X, up.Y, up.Z);
    }
    glBegin(GL_LINES);
    glColor3f(0.9f, 0.1f, 0.1f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(-1.0f, 0.0f, 0.0f);
    glColor3f(0.1f, 0.8f, 0.1f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glColor3f(0.1f, 0.3f, 0.95f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();  // the matrix mode (GL_MODELVIEW) with the transform bit
}

// The frame; without extras the point size and line width are left as the caller set them.
void DrawFrame(const CameraState& camera, const ViewOptions& options, const SceneExtras* given,
               const std::function<void()>& drawModel) {
    static const SceneExtras kNone;
    const SceneExtras& extras = given ? *given : kNone;
    const float pixelRatio = PixelRatioInRange(extras.PixelRatio);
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
    if (given) {
        glPointSize(StepThickness(extras.PointSize, 0) * pixelRatio);
        glLineWidth(StepThickness(extras.LineWidth, 0) * pixelRatio);
        if (extras.AntiAliasing) {
            glEnable(GL_MULTISAMPLE);
        } else {
            glDisable(GL_MULTISAMPLE);
        }
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A directional light along the viewing axis, set under the base matrix so that it moves with the
    // camera; w = 0 makes the length irrelevant.
    const GLfloat lightPosition[4] = {0.0f, 0.0f, camera.ViewDistance, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);

    glPushMatrix();
    // The pan moves the picture in the eye's plane, after the camera's turn: the model turns where it is.
    if (camera.PanX != 0.0f || camera.PanY != 0.0f) glTranslatef(camera.PanX, camera.PanY, 0.0f);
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

    const GLint polygonMode = FrontPolygonMode();
    if (extras.Grid) DrawGrid(MakeGridLayout(extras.ModelBox), pixelRatio, extras.AntiAliasing);

    // Smooth points and lines where the mode draws them; the designed frame draws neither smooth.
    const bool smooth = extras.AntiAliasing && (polygonMode == GL_POINT || polygonMode == GL_LINE);
    if (smooth) {
        glPushAttrib(GL_ENABLE_BIT);
        glEnable(polygonMode == GL_POINT ? GL_POINT_SMOOTH : GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
    }
    // Each triangle is front-facing in exactly one of the two windings, so culling the back faces draws
    // every triangle once, the clockwise ones first, lit with its normal as stored.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    ModelPass(options, drawModel);
    glFrontFace(GL_CCW);
    ModelPass(options, drawModel);
    glDisable(GL_CULL_FACE);
    if (smooth) glPopAttrib();

    if (extras.Edges && polygonMode == GL_FILL) DrawEdges(drawModel, extras.AntiAliasing);

    glPopMatrix();

    if (extras.Axes) DrawAxes(camera, options, pixelRatio, extras.AntiAliasing);
}

}  // namespace

void DrawScene(const CameraState& camera, const ViewOptions& options, uint32_t modelList) {
    DrawFrame(camera, options, nullptr, [modelList] { glCallList(modelList); });
}

void DrawScene(const CameraState& camera, const ViewOptions& options, const std::function<void()>& drawModel) {
    DrawFrame(camera, options, nullptr, drawModel);
}

void DrawScene(const CameraState& camera, const ViewOptions& options, const SceneExtras& extras, uint32_t modelList) {
    DrawFrame(camera, options, &extras, [modelList] { glCallList(modelList); });
}

void DrawScene(const CameraState& camera, const ViewOptions& options, const SceneExtras& extras,
               const std::function<void()>& drawModel) {
    DrawFrame(camera, options, &extras, drawModel);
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
