#include "ModelRender.h"

#include "BODLoader.h"
#include "Files.h"
#include "DisplayOptions.h"
#include "HeadlessContext.h"
#include "Platform.h"
#include "ViewFit.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlan {

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A texture that is present but cannot be read gets the grey picture of a missing file: the loader gives
// that picture for a name that names no file, and the empty name never does.
void DecodeTextureOrGrey(ModelFile& file, const std::string& fileName, int32_t slot) {
    try {
        file.DecodeTexture(fileName, slot);
    } catch (const TextureError&) {
        file.DecodeTexture(std::string(), slot);
    }
}

// Moves the picture of the model into the middle of the frame and lets it fill the frame, by the fitting rule of
// the window's "fit" key. The frame multiplies the camera transform C onto the base modelview B (a translation
// along the viewing axis), so a shift t in eye space is T(t)·B·C = B·T(t)·C: the base takes the translation and
// the scene code stays as it is. The light is a direction (w = 0) and does not move.
void CentreModelInOutsideView(const CameraState& camera, const ModelStore& model, double aspect) {
    const std::optional<ViewFit> fit = FitModelInOutsideView(model, camera, aspect, true);
    if (!fit) return;
    const TVector3& eyeDir = camera.EyeDir;
    const double eyeDistance =
        std::sqrt(double(eyeDir.X) * eyeDir.X + double(eyeDir.Y) * eyeDir.Y + double(eyeDir.Z) * eyeDir.Z) *
            camera.ViewDistance +
        kOutsideBaseDepth;
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(static_cast<float>(-fit->Across), static_cast<float>(-fit->Upward),
                 static_cast<float>(eyeDistance - fit->Depth));
}

// The software rasteriser takes memory of its own while it draws (its shaders compiled, the triangles sorted into
// tiles) and does not survive failing to get it: under an address-space limit (the thumbnailer's budget) it
// crashes in the middle of a draw. Asking for that room first turns a crash into the plain memory error.
void EnsureRoomToDraw() {
    constexpr size_t kDrawingRoom = size_t(48) << 20;
    // Never touched: only the address space is asked for, not memory. Through a volatile pointer, so that the
    // request is made and not left out as unused.
    void* volatile room = std::malloc(kDrawingRoom);
    const bool had = room != nullptr;
    std::free(room);
    if (!had) throw ModelDataError("Not enough memory to draw the model");
}

}  // namespace

bool RenderModel(HeadlessContext& context, const RenderRequest& request, RenderedImage& image, RenderTimes* times) {
    context.resize(request.Width, request.Height);
    context.makeCurrent();

    // The window's start-up, in its order: the state of a new context, the clear colour, the stored glow,
    // transparency and drawing mode, then the model.
    SetupInitialGLState();
    CameraState camera;
    ApplyBackgroundColor(request.BackgroundColor);
    if (request.TransparentBackground) {
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(clear[0], clear[1], clear[2], 0.0f);
    }
    ApplyOptionState(request.View, request.ModelType);

    // The renderer's own model in this context; its names and list go when the frame has been read back.
    LoadedModel model;
    // One picture calls the model twice (once a winding): compiling a list would cost more than drawing it.
    model.SetDrawFromArrays(!request.DrawWithList);
    const auto loadStart = std::chrono::steady_clock::now();
    if (request.ModelFile.empty()) {
        model.LoadDefaultModel();
    } else {
        const std::string textureFolder =
            request.TextureFolder.empty() ? platform::ExtractFilePath(request.ModelFile) : request.TextureFolder;
        ModelFile file;
        model.PrepareRead(file);
        file.Decode.ScaleToSide = request.TextureScaleSide;
        if (request.TolerateBadTextures)
            file.Store.Parser.TextureLoader = [&file](const std::string& name, int32_t slot) {
                DecodeTextureOrGrey(file, name, slot);
            };
        const ReadOutcome outcome = ReadModelFile(file, request.ModelFile, textureFolder);
        // A refused file draws no picture, whatever the refusal left in the renderer's own model.
        if (!model.Install(std::move(file), outcome)) return false;
    }
    if (times) times->LoadMs = MillisecondsSince(loadStart);

    const auto frameStart = std::chrono::steady_clock::now();
    if (request.Turn) {
        // The button goes down at (0, 0), and the drag reaches (TurnX, TurnY) in one move.
        NavigateMouseMove(camera, request.View, 0, 0, 0);
        NavigateMouseMove(camera, request.View, kMouseLeft, request.TurnX, request.TurnY);
    }
    if (vorlan::ViewDistanceInRange(request.ViewDistance)) camera.ViewDistance = request.ViewDistance;

    SetProjection(0, 0, request.Width, request.Height, request.View.ViewPosition);
    if (request.CenterModel && request.View.ViewPosition)
        CentreModelInOutsideView(camera, model.Store(), static_cast<double>(request.Width) / request.Height);
    EnsureRoomToDraw();
    DrawScene(camera, request.View, [&model] { model.Draw(); });
    glFinish();
    image.Width = request.Width;
    image.Height = request.Height;
    image.Rgba = context.readPixels();
    if (times) times->FrameMs = MillisecondsSince(frameStart);
    return true;
}

namespace {

struct PngErrorState {
    char message[256] = "PNG encoder failure";
    std::jmp_buf jump;
};

void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    // libpng's error handler must not return; a jump back into EncodePng is the way it documents.
    std::longjmp(state->jump, 1);  // NOLINT(cert-err52-cpp)
}

void PngWarning(png_structp, png_const_charp) {}

// libpng's output goes straight into the replacement file; a failed write ends the encoding through PngError.
void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* writer = static_cast<platform::AtomicFileWriter*>(png_get_io_ptr(png));
    if (!writer->Write(std::string_view(reinterpret_cast<const char*>(data), length)))
        png_error(png, writer->Error().c_str());
}

void PngFlush(png_structp) {}

void PngAppend(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

std::vector<png_bytep> PngRows(const RenderedImage& image) {
    std::vector<png_bytep> rows(static_cast<size_t>(image.Height));
    for (int y = 0; y < image.Height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(image.Rgba.data()) + static_cast<size_t>(y) * static_cast<size_t>(image.Width) * 4;
    return rows;
}

bool HasPicture(const RenderedImage& image) {
    return image.Width > 0 && image.Height > 0 &&
           image.Rgba.size() == static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 4;
}

// Kept apart, with nothing but plain pointers alive across setjmp, so that a jump out of libpng skips no
// destructor. Speed over size: level 1 and the Sub filter suit pictures with large flat areas.
bool EncodePng(void* sink, png_rw_ptr write, const RenderedImage& image, bool withAlpha, png_bytep* rows,
               PngErrorState& state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(state.jump)) {  // NOLINT(cert-err52-cpp): see PngError
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, sink, write, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // The pixels are RGBA; for an RGB file libpng drops the fourth byte of each pixel.
    if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodePNG(const RenderedImage& image, bool withAlpha, std::string& bytes, std::string& error) {
    if (!HasPicture(image)) {
        error = "no picture to write";
        return false;
    }
    bytes.clear();
    std::vector<png_bytep> rows = PngRows(image);
    PngErrorState state;
    if (!EncodePng(&bytes, PngAppend, image, withAlpha, rows.data(), state)) {
        error = state.message;
        return false;
    }
    return true;
}

bool WritePNG(const std::string& path, const RenderedImage& image, bool withAlpha, std::string& error) {
    if (!HasPicture(image)) {
        error = "no picture to write";
        return false;
    }
    // The picture goes to a file beside the target and replaces it whole, or the target stays as it was.
    platform::AtomicFileWriter writer(path);
    if (!writer.Ok()) {
        error = path + ": " + writer.Error();
        return false;
    }
    std::vector<png_bytep> rows = PngRows(image);
    PngErrorState state;
    if (!EncodePng(&writer, PngWrite, image, withAlpha, rows.data(), state) || !writer.Commit()) {
        error = path + ": " + (writer.Ok() ? std::string(state.message) : writer.Error());
        return false;
    }
    return true;
}

}  // namespace vorlan
