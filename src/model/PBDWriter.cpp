// PBD packages written: raw deflate data framed by hand as a gzip member, so that the header has exactly the
// ten fixed bytes the reader skips, behind the package constant, and the whole scrambled with the key.
#include "PBDWriter.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace vorlan {

std::string PackPBDText(std::string_view text, uint8_t key, int level) {
    // The stored length is 32 bits, and zlib takes its input length as a 32-bit count.
    if (text.size() > UINT32_MAX) throw std::length_error("a package holds less than 4 GiB of text");

    z_stream zs{};
    // Window bits 15: the reader inflates behind a zlib header that announces a 32 KB window.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start the deflate compressor");
    constexpr size_t kHeaderSize = 11, kTrailerSize = 8;
    std::string out(kHeaderSize + deflateBound(&zs, static_cast<uLong>(text.size())) + kTrailerSize, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + kHeaderSize);
    zs.avail_out = static_cast<uInt>(out.size() - kHeaderSize);
    const int rc = deflate(&zs, Z_FINISH);
    const size_t deflated = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("the deflate compressor failed");
    out.resize(kHeaderSize + deflated + kTrailerSize);

    // Constant, then ID1 ID2 CM FLG MTIME(4) XFL OS: no flags, so the deflate data starts right behind.
    const unsigned char header[kHeaderSize] = {kPackageConstant, 0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    for (size_t i = 0; i < kHeaderSize; ++i) out[i] = static_cast<char>(header[i]);
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    const uint32_t length = static_cast<uint32_t>(text.size());
    char* trailer = out.data() + kHeaderSize + deflated;
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        trailer[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    if (key != 0)
        for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ key);
    return out;
}

}  // namespace vorlan
