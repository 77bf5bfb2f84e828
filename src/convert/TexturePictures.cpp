/*
 * Turns a picture held in, or named by, a source model into JPEG bytes the viewer accepts. A JPEG
 * that the viewer's own check already decodes is passed through unchanged; other JPEGs and every
 * PNG are decoded to packed RGB and then encoded again. Both decoders read the picture's size from
 * its header and check it against the viewer's limits before the pixel buffer is allocated. Every
 * failure raises ConvertError naming the texture.
 */
#include "TexturePictures.h"

#include "ConvertFiles.h"
#include "DrawnModel.h"

#include <png.h>
#include <turbojpeg.h>

#include <memory>

namespace vorlan::convert {

namespace {

// The quality, on TurboJPEG's 1 to 100 scale, of every picture encoded again here.
constexpr int kQuality = 95;

// Lets each TurboJPEG handle be destroyed on every return and throw.
struct TurboJpegDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegDeleter>;

bool StartsWith(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// The viewer's limits, checked on the header before the picture takes its memory.
void CheckSize(uint64_t width, uint64_t height, const std::string& name) {
    const ViewerLimits limits = GetViewerLimits();
    // The product is reached only once both sides are within TextureSide, so it cannot overflow in
    // 64 bits; a side of 0 fails at once.
    if (width == 0 || height == 0 || width > uint64_t(limits.TextureSide) || height > uint64_t(limits.TextureSide) ||
        width * height > limits.TexturePixels)
        throw ConvertError("Cannot use texture " + name + ": the picture is " + std::to_string(width) + "x" +
                           std::to_string(height) + " pixels, beyond the texture size limit");
}

// Any JPEG TurboJPEG reads, to RGB; for pictures the viewer refuses for reasons other than their size.
RgbPicture DecodeJpeg(std::string_view bytes, const std::string& name) {
    TurboJpeg decoder(tjInitDecompress());
    if (!decoder) throw ConvertError("Cannot decode texture " + name + ": " + tjGetErrorStr2(nullptr));
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder.get(), data, static_cast<unsigned long>(bytes.size()), &width, &height,
                            &subsampling, &colourspace) != 0)
        throw ConvertError("Cannot decode texture " + name + ": " + tjGetErrorStr2(decoder.get()));
    // Before the resize, so a forged header cannot make the buffer larger than the limits allow.
    CheckSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), name);
    RgbPicture picture;
    picture.Width = width;
    picture.Height = height;
    picture.Rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // Pitch 0 means rows packed at width x 3 bytes; a result that TurboJPEG marks only as a
    // warning is kept.
    if (tjDecompress2(decoder.get(), data, static_cast<unsigned long>(bytes.size()), picture.Rgb.data(), width, 0,
                      height, TJPF_RGB, 0) != 0 &&
        tjGetErrorCode(decoder.get()) != TJERR_WARNING)
        throw ConvertError("Cannot decode texture " + name + ": " + tjGetErrorStr2(decoder.get()));
    return picture;
}

// PNG of any kind, to RGB; transparency is dropped (a JPEG has none), over black as the viewer would show it.
RgbPicture DecodePng(std::string_view bytes, const std::string& name) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        throw ConvertError("Cannot decode texture " + name + ": " + png.message);
    // Set before PNG_IMAGE_SIZE, which sizes the buffer for this output format at 3 bytes a pixel.
    png.format = PNG_FORMAT_RGB;
    RgbPicture picture;
    picture.Width = static_cast<int>(png.width);
    picture.Height = static_cast<int>(png.height);
    try {
        CheckSize(png.width, png.height, name);
    } catch (...) {
        // The read begun above holds libpng memory that png_image_free releases.
        png_image_free(&png);
        throw;
    }
    picture.Rgb.resize(PNG_IMAGE_SIZE(png));
    // Row stride 0 means packed rows.
    if (!png_image_finish_read(&png, nullptr, picture.Rgb.data(), 0, nullptr)) {
        const std::string message = png.message;
        png_image_free(&png);
        throw ConvertError("Cannot decode texture " + name + ": " + message);
    }
    return picture;
}

}  // namespace

std::string EncodeJpeg(const RgbPicture& picture, int quality) {
    TurboJpeg encoder(tjInitCompress());
    if (!encoder) throw ConvertError(std::string("Cannot encode a texture: ") + tjGetErrorStr2(nullptr));
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder.get(), picture.Rgb.data(), picture.Width, 0, picture.Height, TJPF_RGB, &jpeg, &size,
                    TJSAMP_444, quality, TJFLAG_ACCURATEDCT) != 0) {
        const std::string message = tjGetErrorStr2(encoder.get());
        // The output buffer belongs to TurboJPEG, so it is released with tjFree on both paths.
        tjFree(jpeg);
        throw ConvertError("Cannot encode a texture: " + message);
    }
    std::string out(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return out;
}

std::string JpegForViewer(std::string_view bytes, const std::string& name) {
    if (StartsWith(bytes, "\xFF\xD8\xFF")) {
        int width = 0, height = 0;
        try {
            // The viewer's own decode decides: a JPEG it takes is kept byte for byte, with no loss
            // from encoding again.
            CheckViewerTexture(bytes, name, width, height);
            return std::string(bytes);
        } catch (const std::exception&) {
            // Decoded and written again below; a picture beyond the size limits fails there too.
        }
        return EncodeJpeg(DecodeJpeg(bytes, name), kQuality);
    }
    if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return EncodeJpeg(DecodePng(bytes, name), kQuality);
    throw ConvertError("Cannot use texture " + name + ": only JPEG and PNG pictures are read");
}

}  // namespace vorlan::convert
