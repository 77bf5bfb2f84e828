/*
 * Builds test data: PBD packages from the program's own writer, with chosen bytes overridden
 * before every byte is XORed with a key, and JPEG pictures encoded through TurboJPEG.
 */
#include "DevFormats.h"

#include "PBDWriter.h"

#include <turbojpeg.h>

#include <memory>
#include <stdexcept>

namespace devformats {

std::string PackPBD(std::string_view text, const PackOptions& options) {
    // The program's own writer makes the package unscrambled; a test's changes go into its bytes before the
    // scrambling, so that they are the only difference from what `vorlan-model pack` writes.
    std::string out = vorlan::PackPBDText(text, 0, options.level);
    out[0] = static_cast<char>(options.constant);
    auto store = [&](size_t at, uint32_t value) {
        // Little-endian, lowest byte first: 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The last eight bytes are the CRC field followed by the ISIZE field, so -1 leaves the
    // writer's own values in place.
    if (options.crc >= 0) store(out.size() - 8, static_cast<uint32_t>(options.crc));
    if (options.storedLength >= 0) store(out.size() - 4, static_cast<uint32_t>(options.storedLength));
    // XOR with key 0 leaves every byte unchanged.
    for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ options.key);
    return out;
}

std::string EncodeJPEGPixels(const std::vector<uint8_t>& pixels, int width, int height, int pixelFormat, int flags,
                             int quality) {
    // The deleter releases the handle on every exit, including the throws below.
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    if (!tj) throw std::runtime_error("tjInitCompress failed");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 lets TurboJPEG take rows as packed, each width times the pixel size.
    if (tjCompress2(tj.get(), pixels.data(), width, 0, height, pixelFormat, &jpeg, &size, TJSAMP_444, quality,
                    TJFLAG_ACCURATEDCT | flags) != 0) {
        // The message is copied while the handle is still alive.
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

}  // namespace devformats
