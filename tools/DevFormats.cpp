#include "DevFormats.h"

#include <turbojpeg.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace devformats {

std::string PackPBD(std::string_view text, const PackOptions& options) {
    // Raw deflate data, then the gzip framing by hand so that every field is under the test's control.
    z_stream zs{};
    if (deflateInit2(&zs, options.level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string deflated(deflateBound(&zs, static_cast<uLong>(text.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(deflated.data());
    zs.avail_out = static_cast<uInt>(deflated.size());
    int rc = deflate(&zs, Z_FINISH);
    deflated.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");

    uint32_t crc = options.crc >= 0
                       ? static_cast<uint32_t>(options.crc)
                       : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                                     static_cast<uInt>(text.size())));
    uint32_t isize = options.storedLength >= 0 ? static_cast<uint32_t>(options.storedLength)
                                               : static_cast<uint32_t>(text.size());

    std::string out;
    out.push_back(static_cast<char>(options.constant));
    const unsigned char header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    out.append(reinterpret_cast<const char*>(header), 10);
    out += deflated;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((isize >> (8 * i)) & 0xFF));
    for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ options.key);
    return out;
}

std::string EncodeJPEGPixels(const std::vector<uint8_t>& pixels, int width, int height, int pixelFormat, int flags,
                             int quality) {
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    if (!tj) throw std::runtime_error("tjInitCompress failed");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.get(), pixels.data(), width, 0, height, pixelFormat, &jpeg, &size, TJSAMP_444, quality,
                    TJFLAG_ACCURATEDCT | flags) != 0) {
        std::string message = tjGetErrorStr2(tj.get());
        tjFree(jpeg);
        throw std::runtime_error(message);
    }
    std::string out(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return out;
}

std::string EncodeJPEG(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
    return EncodeJPEGPixels(rgb, width, height, TJPF_RGB, 0, quality);
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace devformats
