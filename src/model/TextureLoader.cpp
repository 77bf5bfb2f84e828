// JPEG texture files: read and decoded without GL, then uploaded with their mipmaps into texture objects.

#include "LoadedModel.h"
#include "Files.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vorlan {

namespace {

// The colour a missing texture file gets: red = green = blue = 153.
constexpr uint8_t kMissingTextureGrey = 153;
// A progressive 8192x8192 picture of three colours needs 384 MiB of coefficients.
constexpr uint64_t kMaxProgressiveCoefficientBytes = uint64_t(512) << 20;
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
        glTexImage2D(GL_PROXY_TEXTURE_2D, 1, GL_RGBA, levelOneWidth, levelOneHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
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
GLint BuildMipmaps(const TexturePicture& picture) {
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Pixels.size() != size_t(picture.Width) * size_t(picture.Height) * 4)
        return GLU_INVALID_VALUE;
    int powerWidth = 0, powerHeight = 0;
    GluMipmapSize(picture.Width, picture.Height, powerWidth, powerHeight);
    if (powerWidth == picture.Width && powerHeight == picture.Height)
        return gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, picture.Width, picture.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                                 picture.Pixels.data());
    std::vector<uint8_t> scaled(static_cast<size_t>(powerWidth) * static_cast<size_t>(powerHeight) * 4);
    if (const GLint error =
            gluScaleImage(GL_RGBA, picture.Width, picture.Height, GL_UNSIGNED_BYTE, picture.Pixels.data(), powerWidth,
                          powerHeight, GL_UNSIGNED_BYTE, scaled.data()))
        return error;
    return gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, powerWidth, powerHeight, GL_RGBA, GL_UNSIGNED_BYTE, scaled.data());
}

}  // namespace

namespace {

// What the markers of a JPEG say before the decoder is asked: whether it is one at all, whether it ends before
// its end marker, and how many scans it has.
struct JpegOutline {
    bool isJpeg = false;    // starts with the start-of-image marker
    bool complete = false;  // reaches the end-of-image marker
    int scans = 0;          // start-of-scan markers before the end
    bool progressive = false;
    int components = 0;  // of the first frame
};

JpegOutline OutlineJpeg(std::string_view bytes) {
    JpegOutline outline;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 2 || b[0] != 0xFF || b[1] != 0xD8) return outline;
    outline.isJpeg = true;
    size_t pos = 2;
    for (;;) {
        // The next marker; the decoder skips stray bytes between segments too.
        const void* ff = pos < n ? std::memchr(b + pos, 0xFF, n - pos) : nullptr;
        if (!ff) return outline;
        pos = static_cast<size_t>(static_cast<const unsigned char*>(ff) - b);
        while (pos < n && b[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= n) return outline;
        const unsigned char marker = b[pos++];
        if (marker == 0xD9) {
            outline.complete = true;
            return outline;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (pos + 2 > n) return outline;
        const size_t length = size_t(b[pos]) << 8 | b[pos + 1];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && outline.components == 0 && pos + 8 <= n) {
            outline.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            outline.components = b[pos + 7];
        }
        pos += length;
        if (marker != 0xDA) continue;
        // Entropy-coded data follows a scan header: it ends at the first marker that is neither a stuffed
        // zero nor a restart marker.
        if (++outline.scans > kMaxTextureScans) return outline;
        while (pos < n) {
            const void* next = std::memchr(b + pos, 0xFF, n - pos);
            if (!next) return outline;
            pos = static_cast<size_t>(static_cast<const unsigned char*>(next) - b);
            if (pos + 1 >= n) return outline;
            const unsigned char after = b[pos + 1];
            if (after == 0x00 || (after >= 0xD0 && after <= 0xD7) || after == 0xFF) {
                pos += after == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
}

// The reason a picture cannot be used, with the decoder's own words (if any) as a detail.
[[noreturn]] void ThrowBadPicture(const std::string& fileName, const std::string& reason, const char* detail) {
    ThrowTextureError(fileName, detail && *detail ? reason + " (" + detail + ")" : reason);
}

// The decoder's reduced scale for a picture that is to be shown with about `side` pixels across: the smallest
// factor under 1 whose longer side still has that many pixels; 1/1 when none has.
tjscalingfactor ReducedScale(int width, int height, int side) {
    tjscalingfactor best{1, 1};
    if (side <= 0) return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    const int longer = std::max(width, height);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num >= f.denom || TJSCALED(longer, f) < side) continue;
        if (int64_t(f.num) * best.denom < int64_t(best.num) * f.denom) best = f;
    }
    return best;
}

// CMYK and YCCK pictures store their inks inverted, as Adobe's programs write them: 255 is no ink. Each colour
// is then its ink value times the black value.
void InvertedCmykToRgba(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned k = pixels[i + 3];
        for (size_t c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint8_t>((pixels[i + c] * k + 127) / 255);
        pixels[i + 3] = 255;
    }
}

// A picture that would take the load past its budget for decoded textures; ModelFile words the error.
class PictureBeyondBudget : public TextureError {
public:
    using TextureError::TextureError;
};

}  // namespace

TexturePicture DecodeTexturePicture(std::string_view jpegBytes, const std::string& fileName,
                                    const TextureDecodeOptions& options) {
    TurboJpegHandle decoder(tjInitDecompress());
    if (!decoder) ThrowTextureError(fileName, tjGetErrorStr2(nullptr));

    auto* source = reinterpret_cast<const unsigned char*>(jpegBytes.data());
    const auto sourceSize = static_cast<unsigned long>(jpegBytes.size());
    const JpegOutline outline = OutlineJpeg(jpegBytes);
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const bool headerRead =
        tjDecompressHeader3(decoder.get(), source, sourceSize, &width, &height, &subsampling, &colourspace) == 0;
    const char* const detail = headerRead ? nullptr : tjGetErrorStr2(decoder.get());
    if (!outline.isJpeg) ThrowBadPicture(fileName, "not a JPEG picture", detail);
    if (!headerRead || width <= 0 || height <= 0)
        ThrowBadPicture(fileName, outline.complete ? "the picture is damaged" : "the picture is cut short", detail);
    // The header alone decides the allocation, so it is held against the limits before anything is reserved.
    if (width > kMaxTextureSide || height > kMaxTextureSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxTexturePixels)
        ThrowTextureError(fileName, "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                                        " pixels, beyond the texture size limit");
    // Every scan of a progressive picture is a pass over all of it: a few hundred of them take seconds. Real
    // pictures have about ten.
    if (outline.scans > kMaxTextureScans)
        ThrowTextureError(fileName,
                          "the picture is damaged (more than " + std::to_string(kMaxTextureScans) + " scans)");

    // A progressive picture is held whole as coefficients, two bytes a sample, until its last scan; that
    // memory comes before the picture's own and does not shrink with a reduced scale.
    const uint64_t coefficientBytes =
        outline.progressive ? uint64_t(width) * uint64_t(height) * uint64_t(std::max(outline.components, 1)) * 2 : 0;
    if (coefficientBytes > kMaxProgressiveCoefficientBytes)
        ThrowTextureError(fileName, "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                                        " pixels, too large to decode progressively");

    const tjscalingfactor scale = ReducedScale(width, height, options.ScaleToSide);
    const int scaledWidth = TJSCALED(width, scale);
    const int scaledHeight = TJSCALED(height, scale);
    const uint64_t bytes = uint64_t(scaledWidth) * uint64_t(scaledHeight) * 4;
    const uint64_t held = bytes + (options.CountUpload ? UploadedTextureBytes(scaledWidth, scaledHeight) : 0);
    if (held > options.MaxBytes)
        throw PictureBeyondBudget("Cannot load texture " + fileName + ": not enough memory left for its " +
                                  std::to_string(held) + " bytes");

    const bool cmyk = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
    TexturePicture picture;
    picture.Width = scaledWidth;
    picture.Height = scaledHeight;
    try {
        picture.Pixels.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        ThrowTextureError(fileName, "not enough memory to load the model");
    }
    // RGBX fills the fourth byte with 255, and bottom-up gives OpenGL's row order in the same pass. A warning
    // (a picture cut short, say) leaves the rest of the picture filled in and is not a failure; progressive
    // pictures are held to a bounded number of scans so a crafted file cannot keep the decoder busy.
    if (tjDecompress2(decoder.get(), source, sourceSize, picture.Pixels.data(), scaledWidth, scaledWidth * 4,
                      scaledHeight, cmyk ? TJPF_CMYK : TJPF_RGBX, TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS) != 0) {
        // A fatal error that follows a warning is reported as a warning too: the handle's warning flag wins.
        // Rows come out top first, so the bottom row, at the start of the buffer, is written last; its fourth
        // bytes are still the zeros of resize() when the decoder gave up before the end. (A CMYK picture's
        // fourth byte is its black, so there nothing but a clean decode counts.)
        if (cmyk || tjGetErrorCode(decoder.get()) != TJERR_WARNING || picture.Pixels[3] != 255)
            ThrowBadPicture(fileName, outline.complete ? "the picture is damaged" : "the picture is cut short",
                            tjGetErrorStr2(decoder.get()));
    }
    if (cmyk) InvertedCmykToRgba(picture.Pixels);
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

TexturePicture ReadTexturePicture(const std::string& fileName, const TextureDecodeOptions& options) {
    return TextureFilePresent(fileName) ? DecodeTexturePicture(ReadTextureFile(fileName), fileName, options)
                                        : MissingTexturePicture();
}

int UploadTexture(uint32_t name, const TexturePicture& picture) {
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return BuildMipmaps(picture);
}

namespace {

uint64_t HeldBytes(const TexturePicture& picture) {
    return picture.Pixels.size() + UploadedTextureBytes(picture.Width, picture.Height);
}

}  // namespace

uint64_t UploadedTextureBytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const uint64_t base = uint64_t(GluNearestPower(width)) * uint64_t(GluNearestPower(height)) * 4;
    return base + base / 3;
}

void ModelFile::DecodeTexture(const std::string& fileName, int32_t slot) {
    // Slot numbers come straight from the model file; one without a texture object loads nothing.
    if (slot < 0 || slot >= kTextureSlotCount) return;
    auto& picture = decoded_[fileName];
    if (!picture) {
        try {
            TextureDecodeOptions options = Decode;
            // The pictures go to GL once the read is over, while the decoded ones are still held: both count.
            options.CountUpload = true;
            options.MaxBytes = std::min(options.MaxBytes, TextureBudget - std::min(TextureBudget, decodedBytes_));
            picture = std::make_shared<const TexturePicture>(ReadTexturePicture(fileName, options));
        } catch (const PictureBeyondBudget&) {
            decoded_.erase(fileName);
            ThrowTextureError(fileName, "the model's textures would take more than " +
                                            std::to_string(TextureBudget >> 20) + " MiB decoded and in GL");
        } catch (const std::bad_alloc&) {
            decoded_.erase(fileName);
            ThrowTextureError(fileName, "not enough memory to load the model");
        } catch (...) {
            decoded_.erase(fileName);
            throw;
        }
        decodedBytes_ += HeldBytes(*picture);
    }
    Textures.push_back({slot, picture});
}

void ModelFile::DecodeTexturesAfter(TextureHook watch) {
    if (!watch) {
        Store.Parser.TextureLoader = nullptr;  // ReadModelFile's own: DecodeTexture
        return;
    }
    Store.Parser.TextureLoader = [this, watch = std::move(watch)](const std::string& fileName, int32_t slot) {
        watch(fileName, slot);
        DecodeTexture(fileName, slot);
    };
}

void ModelFile::DropTexturesFrom(size_t count) {
    if (count < Textures.size()) Textures.resize(count);
    // A picture that only the cache still holds was asked for by the dropped requests alone.
    for (auto it = decoded_.begin(); it != decoded_.end();) {
        if (it->second && it->second.use_count() == 1) {
            decodedBytes_ -= HeldBytes(*it->second);
            it = decoded_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vorlan
