// JPEG texture files: read and decoded without GL, then uploaded with their mipmaps into texture objects.

#include "BODLoader.h"
#include "Files.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <turbojpeg.h>

#include <memory>

namespace vorlan {

namespace {

// The colour a missing texture file gets: red = green = blue = 153.
constexpr uint8_t kMissingTextureGrey = 153;
// Far above the largest JPEG of a picture within kMaxTexturePixels; a bigger file is not read into memory.
constexpr uint64_t kMaxTextureFileBytes = uint64_t(512) << 20;

struct TurboJpegHandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpegHandle = std::unique_ptr<void, TurboJpegHandleDeleter>;

[[noreturn]] void ThrowTextureError(const std::string& fileName, const std::string& reason) {
    throw TextureError("Cannot load texture " + fileName + ": " + reason);
}

// Any directory entry of that name counts as present, a folder or a dangling link included: such an entry is
// then reported as a texture that cannot be read rather than silently replaced by the grey pixel.
bool TextureFilePresent(const std::string& fileName) { return platform::EntryExists(fileName); }

TexturePicture MissingTexturePicture() {
    TexturePicture picture;
    picture.Width = 1;
    picture.Height = 1;
    picture.Pixels = {kMissingTextureGrey, kMissingTextureGrey, kMissingTextureGrey, 255};
    return picture;
}

// GLU's own choice of a power of two for one side of a picture it has to rescale: 3 -> 4, 5 -> 4, 6 -> 8,
// 7 -> 8, 12 -> 16.
int GluNearestPower(int value) {
    int power = 1;
    for (;;) {
        if (value == 1) return power;
        if (value == 3) return power * 4;
        value >>= 1;
        power *= 2;
    }
}

// The power-of-two size gluBuild2DMipmaps would rescale to: each side rounded as above, then both halved
// while the implementation's proxy texture refuses the first mipmap level.
void GluMipmapSize(int width, int height, int& powerWidth, int& powerHeight) {
    powerWidth = GluNearestPower(width);
    powerHeight = GluNearestPower(height);
    for (;;) {
        const int levelOneWidth = powerWidth > 1 ? powerWidth >> 1 : powerWidth;
        const int levelOneHeight = powerHeight > 1 ? powerHeight >> 1 : powerHeight;
        glTexImage2D(GL_PROXY_TEXTURE_2D, 1, GL_RGBA, levelOneWidth, levelOneHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        GLint proxyWidth = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &proxyWidth);
        if (proxyWidth != 0) return;
        if (powerWidth == 1 && powerHeight == 1) return;
        powerWidth = levelOneWidth;
        powerHeight = levelOneHeight;
    }
}

// gluBuild2DMipmaps of GLU 9.0.2 zeroes the last row when it rescales only the width of a picture whose
// height is already a power of two (3x2, 5x4, 6x2 ...). Its gluScaleImage does not have that fault, so a
// picture that needs rescaling is brought to the size GLU would pick before the mipmaps are built.
void BuildMipmaps(const TexturePicture& picture) {
    int powerWidth = 0, powerHeight = 0;
    GluMipmapSize(picture.Width, picture.Height, powerWidth, powerHeight);
    if (powerWidth == picture.Width && powerHeight == picture.Height) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, picture.Width, picture.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                          picture.Pixels.data());
        return;
    }
    std::vector<uint8_t> scaled(static_cast<size_t>(powerWidth) * static_cast<size_t>(powerHeight) * 4);
    gluScaleImage(GL_RGBA, picture.Width, picture.Height, GL_UNSIGNED_BYTE, picture.Pixels.data(), powerWidth,
                  powerHeight, GL_UNSIGNED_BYTE, scaled.data());
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, powerWidth, powerHeight, GL_RGBA, GL_UNSIGNED_BYTE, scaled.data());
}

}  // namespace

TexturePicture DecodeTexturePicture(std::string_view jpegBytes, const std::string& fileName) {
    TurboJpegHandle decoder(tjInitDecompress());
    if (!decoder) ThrowTextureError(fileName, tjGetErrorStr2(nullptr));

    auto* source = reinterpret_cast<const unsigned char*>(jpegBytes.data());
    const auto sourceSize = static_cast<unsigned long>(jpegBytes.size());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder.get(), source, sourceSize, &width, &height, &subsampling, &colourspace) != 0)
        ThrowTextureError(fileName, tjGetErrorStr2(decoder.get()));
    // The header alone decides the allocation, so it is held against the limits before anything is reserved.
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxTexturePixels)
        ThrowTextureError(fileName, "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                                        " pixels, beyond the texture size limit");

    TexturePicture picture;
    picture.Width = width;
    picture.Height = height;
    picture.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // RGBX fills the fourth byte with 255, and bottom-up gives OpenGL's row order in the same pass. A warning
    // (a picture cut short, say) leaves the rest of the picture filled in and is not a failure; progressive
    // pictures are held to a bounded number of scans so a crafted file cannot keep the decoder busy.
    if (tjDecompress2(decoder.get(), source, sourceSize, picture.Pixels.data(), width, width * 4, height, TJPF_RGBX,
                      TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS) != 0) {
        // A fatal error that follows a warning is reported as a warning too: the handle's warning flag wins.
        // Rows come out top first, so the bottom row, at the start of the buffer, is written last; its fourth
        // bytes are still the zeros of resize() when the decoder gave up before the end.
        if (tjGetErrorCode(decoder.get()) != TJERR_WARNING || picture.Pixels[3] != 255)
            ThrowTextureError(fileName, tjGetErrorStr2(decoder.get()));
    }
    return picture;
}

// Only a regular file is read: a FIFO named 12.jpg would block the load for ever, and a link to /dev/zero or
// /dev/urandom would be read up to the limit for nothing.
std::string ReadTextureFile(const std::string& fileName) {
    std::string bytes;
    platform::FileError error;
    if (platform::ReadWholeFile(fileName, kMaxTextureFileBytes, bytes, error)) return bytes;
    ThrowTextureError(fileName, error.problem == platform::FileProblem::kTooLarge
                                    ? "the file is larger than any texture picture"
                                    : error.Text());
}

TexturePicture ReadTexturePicture(const std::string& fileName) {
    return TextureFilePresent(fileName) ? DecodeTexturePicture(ReadTextureFile(fileName), fileName)
                                        : MissingTexturePicture();
}

void UploadTexture(uint32_t name, const TexturePicture& picture) {
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    BuildMipmaps(picture);
}

void ModelFile::DecodeTexture(const std::string& fileName, int32_t slot) {
    // Slot numbers come straight from the model file; one without a texture object loads nothing.
    if (slot < 0 || slot >= kTextureSlotCount) return;
    auto& picture = decoded_[fileName];
    if (!picture) {
        try {
            picture = std::make_shared<const TexturePicture>(ReadTexturePicture(fileName));
        } catch (...) {
            decoded_.erase(fileName);
            throw;
        }
    }
    Textures.push_back({slot, picture});
}

}  // namespace vorlan
