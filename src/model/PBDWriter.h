// Writing PBD packages: the other half of PBDReader.cpp, for `vorlan-model pack` and `import` and for the
// project's own test and sample tools. Needs no GL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan {

// What every package of ours starts with before scrambling; the reader finds the key through it.
inline constexpr uint8_t kPackageConstant = 0x56;

// A package of text that UnpackPBD reads back: the package constant, a gzip member of the text without
// optional header fields, every byte XORed with key. level is zlib's compression level (0 to 9).
// Any text below 4 GiB is packed, but the reader refuses a package of an empty text (its stored length is 0)
// or of one beyond kMaxModelFileBytes: callers that write packages for users refuse those first.
// Raises std::length_error for 4 GiB or more, std::runtime_error when zlib fails.
std::string PackPBDText(std::string_view text, uint8_t key, int level = 6);

}  // namespace vorlan
