// Bytes of a texture file through DecodeTexturePicture: anything that is not a decodable JPEG within the size
// limits must come back as a TextureError, and a picture must be exactly as large as it says. The seeds hold
// baseline, progressive, grey, subsampled and CMYK (YCCK) pictures.
#include "BODLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace vorlan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One input in four is decoded at a reduced scale, as thumbnails decode, to a side its last byte picks.
    TextureDecodeOptions options;
    if (size > 0 && data[size - 1] % 4 == 0) options.ScaleToSide = 1 + data[size - 1];
    try {
        const TexturePicture picture =
            DecodeTexturePicture(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.jpg", options);
        const bool sane = picture.Width > 0 && picture.Height > 0 && picture.Width <= kMaxTextureSide &&
                          picture.Height <= kMaxTextureSide &&
                          uint64_t(picture.Width) * uint64_t(picture.Height) <= kMaxTexturePixels &&
                          picture.Pixels.size() == size_t(picture.Width) * size_t(picture.Height) * 4;
        if (!sane) {
            std::fprintf(stderr, "fuzz_texture: picture %dx%d with %zu bytes\n", picture.Width, picture.Height,
                         picture.Pixels.size());
            std::abort();
        }
        // Every pixel's fourth byte is opaque: a short row would leave one unset.
        for (size_t i = 3; i < picture.Pixels.size(); i += 4)
            if (picture.Pixels[i] != 255) {
                std::fprintf(stderr, "fuzz_texture: pixel %zu not opaque\n", i / 4);
                std::abort();
            }
    } catch (const TextureError&) {
    }
    return 0;
}
