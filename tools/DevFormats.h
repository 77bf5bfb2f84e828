// Writers for test data: PBD packages and JPEG pictures.
#pragma once

#include "PBDWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devformats {

// The package constant this project's packages start with (before scrambling).
constexpr uint8_t kPackageConstant = vorlan::kPackageConstant;

// A package of text as vorlan::PackPBDText writes it, with what a test may want different: constant lets a
// test write a package of another tool; storedLength overrides the ISIZE field and crc the CRC field when
// given.
struct PackOptions {
    uint8_t key = 0;
    uint8_t constant = kPackageConstant;
    int64_t storedLength = -1;  // -1: the real length
    int64_t crc = -1;           // -1: the real CRC-32
    int level = 6;
};
std::string PackPBD(std::string_view text, const PackOptions& options = {});

// RGB pixels, top row first, 3 bytes a pixel -> a baseline JPEG. quality 100 and 4:4:4 by default so that
// flat colours survive within a step or two.
std::string EncodeJPEG(const std::vector<uint8_t>& rgb, int width, int height, int quality = 100);
// Pixels in a TurboJPEG pixel format (TJPF_CMYK gives a YCCK picture) with extra TJFLAG_ flags
// (TJFLAG_PROGRESSIVE), 4:4:4.
std::string EncodeJPEGPixels(const std::vector<uint8_t>& pixels, int width, int height, int pixelFormat, int flags = 0,
                             int quality = 100);

}  // namespace devformats
