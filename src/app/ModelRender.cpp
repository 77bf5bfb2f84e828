#include "ModelRender.h"

#include "BODLoader.h"
#include "HeadlessContext.h"
#include "Platform.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A texture that is present but cannot be read gets the grey picture of a missing file: the loader gives
// that picture for a name that names no file, and the empty name never does.
void LoadTextureOrGrey(ModelStore& store, const std::string& fileName, int32_t slot) {
    try {
        LoadTexture(store, fileName, slot);
    } catch (const TextureError&) {
        LoadTexture(store, std::string(), slot);
    }
}

// Puts the program-wide model's texture loader back however the load ends.
class TextureLoaderScope {
public:
    TextureLoaderScope(ModelStore& store, TextureLoaderFn loader) : store_(store), saved_(store.TextureLoader) {
        store_.TextureLoader = loader;
    }
    ~TextureLoaderScope() { store_.TextureLoader = saved_; }
    TextureLoaderScope(const TextureLoaderScope&) = delete;
    TextureLoaderScope& operator=(const TextureLoaderScope&) = delete;

private:
    ModelStore& store_;
    TextureLoaderFn saved_;
};

// The viewer installs the built-in model once, at start, before any texture name exists; a renderer that has
// drawn a file before must look the same, so the names a file load made are given up first.
void LoadBuiltInModel() {
    bool anyTexture = std::any_of(std::begin(Model.TextureSlots), std::end(Model.TextureSlots),
                                  [](uint32_t name) { return name != 0; });
    if (anyTexture) {
        glDeleteTextures(kTextureSlotCount, Model.TextureSlots);
        std::fill(std::begin(Model.TextureSlots), std::end(Model.TextureSlots), 0u);
    }
    ResetModel(Model);
    LoadDefaultModel(Model);
}

// The middle of the model's bounding box in drawing coordinates (X mirrored, scaled to the list's size).
bool ModelCentre(const ModelStore& store, float centre[3]) {
    if (store.Vertices.empty()) return false;
    int64_t lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::numeric_limits<int64_t>::max();
        hi[k] = std::numeric_limits<int64_t>::min();
    }
    for (const PointInfo& p : store.Vertices) {
        const int64_t v[3] = {p.X, p.Y, p.Z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    const double scale = 7.0 / std::max<int32_t>(store.ModelExtent, 1);
    centre[0] = static_cast<float>(-0.5 * static_cast<double>(lo[0] + hi[0]) * scale);
    centre[1] = static_cast<float>(0.5 * static_cast<double>(lo[1] + hi[1]) * scale);
    centre[2] = static_cast<float>(0.5 * static_cast<double>(lo[2] + hi[2]) * scale);
    return true;
}

// The frame multiplies the camera transform C onto the base modelview B: B·C·model. Moving the model by -c
// in its own space is B·C·T(-c) = B·T(-R·c)·C, with R the rotation of C; so the base takes the translation and
// the scene code stays as it is. The light is a direction (w = 0) and does not move.
void CentreModelInOutsideView(const CameraState& camera) {
    float centre[3];
    if (!ModelCentre(Model, centre)) return;
    GLfloat lookAt[16];
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(camera.EyeDir.X * camera.ViewDistance, camera.EyeDir.Y * camera.ViewDistance,
              camera.EyeDir.Z * camera.ViewDistance, camera.LookCenter.X, camera.LookCenter.Y,
              camera.LookCenter.Z, camera.UpDir.X, camera.UpDir.Y, camera.UpDir.Z);
    glGetFloatv(GL_MODELVIEW_MATRIX, lookAt);
    glPopMatrix();
    float rotated[3];
    for (int row = 0; row < 3; ++row)
        rotated[row] = lookAt[row] * centre[0] + lookAt[4 + row] * centre[1] + lookAt[8 + row] * centre[2];
    glTranslatef(-rotated[0], -rotated[1], -rotated[2]);
}

}  // namespace

bool ViewDistanceInRange(float distance) {
    // The navigation's own test: a NaN is not in range either.
    return distance >= kMinViewDistance && distance <= kMaxViewDistance;
}

bool RenderModel(HeadlessContext& context, const RenderRequest& request, RenderedImage& image,
                 RenderTimes* times) {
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
    ApplyGlow(request.View.Lights, request.View.Transp);
    ApplyTransparency(request.View.Transp, request.View.Lights);
    ApplyDrawingMode(request.ModelType);

    const auto loadStart = std::chrono::steady_clock::now();
    if (request.ModelFile.empty()) {
        LoadBuiltInModel();
    } else {
        const std::string textureFolder =
            request.TextureFolder.empty() ? platform::ExtractFilePath(request.ModelFile) : request.TextureFolder;
        TextureLoaderScope loader(Model, request.TolerateBadTextures ? &LoadTextureOrGrey : &LoadTexture);
        if (!LoadBOD(Model, request.ModelFile, textureFolder)) return false;
    }
    if (times) times->LoadMs = MillisecondsSince(loadStart);

    const auto frameStart = std::chrono::steady_clock::now();
    if (request.Turn) {
        // The button goes down at (0, 0), and the drag reaches (TurnX, TurnY) in one move.
        NavigateMouseMove(camera, request.View, 0, 0, 0);
        NavigateMouseMove(camera, request.View, kMouseLeft, request.TurnX, request.TurnY);
    }
    if (ViewDistanceInRange(request.ViewDistance)) camera.ViewDistance = request.ViewDistance;

    SetProjection(0, 0, request.Width, request.Height, request.View.ViewPosition);
    if (request.CenterModel && request.View.ViewPosition) CentreModelInOutsideView(camera);
    DrawScene(camera, request.View);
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
    std::longjmp(state->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Kept apart, with nothing but plain pointers alive across setjmp, so that a jump out of libpng skips no
// destructor. Speed over size: level 1 and the Sub filter suit pictures with large flat areas.
bool EncodePng(std::FILE* file, const RenderedImage& image, bool withAlpha, png_bytep* rows, PngErrorState& state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(state.jump)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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

bool WritePNG(const std::string& path, const RenderedImage& image, bool withAlpha, std::string& error) {
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Rgba.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 4) {
        error = "no picture to write";
        return false;
    }
    // mkstemp in the target's own folder, so that the rename stays within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        close(fd);
        std::remove(temporary.c_str());
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(image.Height));
    for (int y = 0; y < image.Height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(image.Rgba.data()) + static_cast<size_t>(y) * static_cast<size_t>(image.Width) * 4;
    PngErrorState state;
    const bool encoded = EncodePng(file, image, withAlpha, rows.data(), state);
    const bool flushed = std::fflush(file) == 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !flushed || !closed) {
        error = path + ": " + (encoded ? std::strerror(savedErrno) : state.message);
        std::remove(temporary.c_str());
        return false;
    }
    // mkstemp makes the file readable by its owner only; a picture is an ordinary file.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
