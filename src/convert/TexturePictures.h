// Texture pictures for import: whatever a source holds (JPEG, PNG or Assimp's raw texels) made into a JPEG
// that the viewer decodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::convert {

struct RgbPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;  // 3 bytes a pixel, top row first
};

// JPEG bytes that the viewer's decoder takes are kept as they are, so no quality is lost; PNG pictures and
// JPEG pictures the viewer cannot take are decoded and encoded again. Raises ConvertError with the reason for
// anything else.
std::string JpegForViewer(std::string_view bytes, const std::string& name);
// Baseline JPEG, 4:4:4, of the given quality.
std::string EncodeJpeg(const RgbPicture& picture, int quality);

}  // namespace vorlan::convert
