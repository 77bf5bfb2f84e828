// PBD packages: a one-byte package constant followed by a gzip member of the BOD text, every byte XORed
// with a key that is not stored. The reader recovers the key from the first byte, turns the gzip header's
// last two bytes into a zlib header and inflates exactly the number of bytes the gzip trailer announces.

#include "BODLoader.h"
#include "PBDWriter.h"
#include "Files.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace vorlan {

namespace {

constexpr uint8_t kGzipMagic1 = 0x1F;

// The fixed parts of a package: constant (1), gzip header (10), trailer (8).
constexpr size_t kMinPackageSize = 19;
constexpr size_t kDeflateStart = 11;
constexpr size_t kTrailerSize = 8;

// Descrambled input is handed to the inflater in pieces of this size, so a package never needs a second
// full-size copy of itself.
constexpr size_t kInputChunk = size_t(256) << 10;

// Text is rarely more than this many times its package; room for that is reserved (not touched) up front.
constexpr size_t kReservedRatio = 16;
// The least the text grows by within its reserved room, so that the inflater gets large stretches of output.
constexpr size_t kGrowthStep = size_t(4) << 20;

// Owns the inflater so that every path out of Inflate releases it.
class Inflater {
public:
    Inflater() = default;
    ~Inflater() {
        if (ready_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool init() {
        ready_ = inflateInit(&stream_) == Z_OK;
        return ready_;
    }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

uint32_t StoredLength(std::string_view package, uint8_t key) {
    const size_t n = package.size();
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i)
        length |= uint32_t(uint8_t(package[n - 4 + i]) ^ key) << (8 * i);
    return length;
}

// Inflates the package with one key. The inflater sees the zlib header 0x78 0xDA (which stands where the
// gzip header's XFL and OS bytes were) followed by the descrambled deflate data up to the CRC field.
bool UnpackWithKey(std::string_view package, uint8_t key, std::string& text) {
    const uint32_t length = StoredLength(package, key);
    if (length == 0 || length > uint32_t(INT32_MAX) || length > kMaxModelFileBytes) return false;

    Inflater inflater;
    if (!inflater.init()) return false;
    z_stream& zs = inflater.stream();

    static const unsigned char kZlibHeader[2] = {0x78, 0xDA};
    const unsigned char* data = reinterpret_cast<const unsigned char*>(package.data());
    size_t next = kDeflateStart;                          // next package byte not yet given to the inflater
    const size_t end = package.size() - kTrailerSize;     // the CRC field starts here
    std::vector<unsigned char> chunk;                     // descrambled input when the key is not 0
    bool headerGiven = false;

    // The text grows as it comes out: a stored length is only a claim, and a tiny damaged package must not
    // make us take gigabytes. Room for a generous compression ratio is reserved first; that is address space
    // only, and pages are touched as the text grows into it, so a text within it is never moved. A text that
    // outgrows it moves to doubled room.
    const size_t target = length;
    size_t produced = 0;
    text.clear();
    text.reserve(std::min(target, package.size() * kReservedRatio + (size_t(64) << 10)));

    while (produced < target) {
        if (zs.avail_in == 0) {
            if (!headerGiven) {
                zs.next_in = const_cast<unsigned char*>(kZlibHeader);
                zs.avail_in = 2;
                headerGiven = true;
            } else if (next < end) {
                const size_t count = std::min(end - next, key ? kInputChunk : size_t(1) << 30);
                if (key == 0) {
                    zs.next_in = const_cast<unsigned char*>(data + next);
                } else {
                    chunk.resize(count);
                    for (size_t i = 0; i < count; ++i) chunk[i] = data[next + i] ^ key;
                    zs.next_in = chunk.data();
                }
                zs.avail_in = static_cast<uInt>(count);
                next += count;
            } else {
                return false;  // input used up before the stored length came out
            }
        }
        if (produced == text.size()) {
            const size_t size = text.size();
            const size_t inPlace = std::min(target, text.capacity());
            text.resize(size < inPlace ? std::min(inPlace, size + std::max(kGrowthStep, size / 2))
                                       : std::min(target, size * 2));
        }
        const size_t room = std::min(text.size() - produced, size_t(UINT_MAX));
        zs.next_out = reinterpret_cast<unsigned char*>(text.data() + produced);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (rc == Z_STREAM_END) break;              // the zlib stream ended (cannot here without a trailer)
        // Z_BUF_ERROR only says that input or room ran out; the loop supplies both or gives up.
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;  // bad header or bad deflate data, no memory
    }
    if (produced != target) return false;
    return true;
}

}  // namespace

bool UnpackPBDBuffer(std::string_view package, std::string& unpackedText) {
    bool ok = false;
    try {
        if (package.size() >= kMinPackageSize) {
            const uint8_t first = uint8_t(package[0]);
            const uint8_t key = first ^ kPackageConstant;
            ok = UnpackWithKey(package, key, unpackedText);
            // Another tool may have packed with another constant. The gzip magic right behind the constant
            // gives its key away; one more try with that key costs nothing for our own packages, whose
            // second byte always descrambles to the magic with the first key.
            const uint8_t magicKey = uint8_t(package[1]) ^ kGzipMagic1;
            if (!ok && magicKey != key) ok = UnpackWithKey(package, magicKey, unpackedText);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        unpackedText.clear();
        unpackedText.shrink_to_fit();
    }
    return ok;
}

bool UnpackPBD(const std::string& fileName, std::string& unpackedText) {
    // A package can hold no more text than the limit, and deflate never makes text much larger; a package
    // file beyond the limit is not worth reading. Only a regular file is read: a FIFO or a device is no package.
    const uint64_t limit = kMaxModelFileBytes + (kMaxModelFileBytes >> 8);
    std::string package;
    platform::FileError error;
    bool read = false;
    try {
        read = platform::ReadWholeFile(fileName, limit, package, error);
    } catch (const std::bad_alloc&) {
        unpackedText.clear();
        return false;
    }
    if (!read) {
        if (error.problem != platform::FileProblem::kTooLarge) throw FileOpenError("Cannot open file " + fileName);
        unpackedText.clear();
        return false;
    }
    return UnpackPBDBuffer(package, unpackedText);
}

}  // namespace vorlan
