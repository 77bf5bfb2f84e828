// One frame of a model drawn off-screen exactly as the viewer draws it, and PNG output. The command-line
// tool's `render` and `thumbnail` and the image tests all go through RenderModel, so a picture made here is
// the viewer's picture.
#pragma once

#include "DrawingRules.h"
#include "Scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan {

class HeadlessContext;

// What to draw and how; the defaults are the viewer's at its first start.
struct RenderRequest {
    std::string ModelFile;      // "" draws the built-in model
    std::string TextureFolder;  // ends with "/"; "" means the model file's own folder
    int Width = 800;
    int Height = 600;
    std::string ModelType = "Fill";  // "Points", "Lines" or "Fill", as the settings file keeps it
    ViewOptions View;                // the check boxes
    int32_t BackgroundColor = vorlan::kDefaultBackgroundColor;  // COLORREF 0x00BBGGRR
    bool TransparentBackground = false;  // clear to alpha 0 instead of the opaque background colour
    bool Turn = false;                   // a left-button drag from (0, 0) to (TurnX, TurnY), as one mouse move
    int32_t TurnX = 0;
    int32_t TurnY = 0;
    float ViewDistance = vorlan::kDefaultViewDistance;  // refused when not vorlan::ViewDistanceInRange
    // Shifts the view so that the middle of the model's bounding box is in the middle of the picture. The
    // viewer always looks at the origin of the model's coordinates; thumbnails want the model itself centred.
    bool CenterModel = false;
    // Texture files that exist but cannot be decoded (or read) become the grey picture of a missing file
    // instead of failing the load: a thumbnailer may run where only the model file is visible.
    bool TolerateBadTextures = false;
    // Non-zero: textures are decoded at a reduced scale for a picture of about this many pixels across.
    int TextureScaleSide = 0;
    // The model is drawn from vertex arrays, which give the pixels of the window's display list without
    // compiling one; true compiles and calls the list as the window does.
    bool DrawWithList = false;
};

struct RenderedImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgba;  // 4 bytes a pixel, top row first
};

struct RenderTimes {
    double LoadMs = 0;   // reading the file, parsing, textures, display list (when one is compiled)
    double FrameMs = 0;  // state set-up, one frame and reading the pixels back
};

// Draws one frame into the current headless context (resized to the request's size). Returns false, with no
// picture, when LoadBOD returns false (a package that does not unpack, a version line); a load that raises
// lets its ModelError through. The model lives in an owner of the renderer's own for the one frame.
bool RenderModel(HeadlessContext& context, const RenderRequest& request, RenderedImage& image,
                 RenderTimes* times = nullptr);

// Writes an 8-bit PNG, RGB or (withAlpha) RGBA, with fast compression settings, through
// platform::AtomicFileWriter: `path` is either the whole picture or left as it was, and no temporary file stays
// behind, not even when the process is killed while it writes. On failure `error` says why.
bool WritePNG(const std::string& path, const RenderedImage& image, bool withAlpha, std::string& error);

}  // namespace vorlan
