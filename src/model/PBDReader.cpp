// PBD packages: a one-byte package constant followed by a gzip member of the BOD text, every byte XORed
// with a key that is not stored. The reader recovers the key from the first byte, turns the gzip header's
// last two bytes into a zlib header and inflates exactly the number of bytes the gzip trailer announces.

#include "ModelReading.h"
#include "PBDWriter.h"
#include "Files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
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

// The package's bytes, from memory or from its file.
class PackageInput {
public:
    virtual ~PackageInput() = default;
    virtual uint64_t Size() const = 0;
    // Copies n bytes from offset into out; raises FileOpenError when a file cannot be read.
    virtual void Read(uint64_t offset, unsigned char* out, size_t n) = 0;
    // The whole package when it is in memory, so that an unscrambled one is inflated in place.
    virtual const unsigned char* Data() const { return nullptr; }
};

class MemoryInput final : public PackageInput {
public:
    explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    void Read(uint64_t offset, unsigned char* out, size_t n) override { std::memcpy(out, bytes_.data() + offset, n); }
    const unsigned char* Data() const override { return reinterpret_cast<const unsigned char*>(bytes_.data()); }

private:
    std::string_view bytes_;
};

class FileInput final : public PackageInput {
public:
    FileInput(int fd, uint64_t size, std::string openError) : fd_(fd), size_(size), openError_(std::move(openError)) {}
    uint64_t Size() const override { return size_; }
    void Read(uint64_t offset, unsigned char* out, size_t n) override {
        while (n > 0) {
            const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            // A file that shrank while it was read is a read failure like any other.
            if (got <= 0) throw FileOpenError(openError_);
            out += got;
            offset += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
    }

private:
    int fd_;
    uint64_t size_;
    std::string openError_;
};

uint32_t StoredLength(PackageInput& input, uint8_t key) {
    unsigned char trailer[4];
    input.Read(input.Size() - 4, trailer, 4);
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i) length |= uint32_t(trailer[i] ^ key) << (8 * i);
    return length;
}

// Inflates the package with one key into the sink. The inflater sees the zlib header 0x78 0xDA (which stands
// where the gzip header's XFL and OS bytes were) followed by the descrambled deflate data up to the CRC field.
bool UnpackWithKey(PackageInput& input, uint8_t key, PackageTextSink& sink) {
    const uint32_t length = StoredLength(input, key);
    if (length == 0 || length > uint32_t(INT32_MAX) || length > kMaxModelFileBytes) return false;

    Inflater inflater;
    if (!inflater.init()) return false;
    z_stream& zs = inflater.stream();

    static const unsigned char kZlibHeader[2] = {0x78, 0xDA};
    const unsigned char* const inPlace = key == 0 ? input.Data() : nullptr;
    uint64_t next = kDeflateStart;                     // next package byte not yet given to the inflater
    const uint64_t end = input.Size() - kTrailerSize;  // the CRC field starts here
    std::vector<unsigned char> chunk;                  // package bytes read and descrambled
    bool headerGiven = false;
    bool inputDone = false;

    // A stored length is only a claim: the sink grows its text as it comes out, so a tiny damaged package
    // never makes us take gigabytes.
    const uint64_t target = length;
    uint64_t produced = 0;
    sink.Begin(target);
    while (produced < target) {
        if (zs.avail_in == 0) {
            if (!headerGiven) {
                zs.next_in = const_cast<unsigned char*>(kZlibHeader);
                zs.avail_in = 2;
                headerGiven = true;
            } else if (next < end) {
                if (inPlace) {
                    const size_t count = static_cast<size_t>(std::min<uint64_t>(end - next, size_t(1) << 30));
                    zs.next_in = const_cast<unsigned char*>(inPlace + next);
                    zs.avail_in = static_cast<uInt>(count);
                    next += count;
                } else {
                    const size_t count = static_cast<size_t>(std::min<uint64_t>(end - next, kInputChunk));
                    chunk.resize(count);
                    input.Read(next, chunk.data(), count);
                    if (key != 0)
                        for (unsigned char& c : chunk) c ^= key;
                    zs.next_in = chunk.data();
                    zs.avail_in = static_cast<uInt>(count);
                    next += count;
                }
            } else {
                inputDone = true;  // the inflater may still hold text for which room was short
            }
        }
        size_t room = static_cast<size_t>(std::min<uint64_t>(target - produced, UINT_MAX));
        char* const out = sink.Room(room);
        zs.next_out = reinterpret_cast<unsigned char*>(out);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t got = room - zs.avail_out;
        produced += got;
        sink.Commit(got);
        if (got == 0 && inputDone) return false;  // input used up before the stored length came out
        if (rc == Z_STREAM_END) break;            // the zlib stream ended (cannot here without a trailer)
        // Z_BUF_ERROR only says that input or room ran out; the loop supplies both or gives up.
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;  // bad header or bad deflate data, no memory
    }
    return produced == target;
}

// The text of one package as one string, grown as it comes out.
class StringSink final : public PackageTextSink {
public:
    StringSink(std::string& text, size_t packageSize) : text_(text), packageSize_(packageSize) {}

    void Begin(uint64_t claimedLength) override {
        target_ = static_cast<size_t>(claimedLength);
        produced_ = 0;
        text_.clear();
        // Room for a generous compression ratio is reserved first; that is address space only, and pages are
        // touched as the text grows into it, so a text within it is never moved. A text that outgrows it
        // moves to doubled room.
        text_.reserve(std::min(target_, packageSize_ * kReservedRatio + (size_t(64) << 10)));
    }
    char* Room(size_t& bytes) override {
        if (produced_ == text_.size()) {
            const size_t size = text_.size();
            const size_t inPlace = std::min(target_, text_.capacity());
            text_.resize(size < inPlace ? std::min(inPlace, size + std::max(kGrowthStep, size / 2))
                                        : std::min(target_, size * 2));
        }
        bytes = std::min(bytes, text_.size() - produced_);
        return text_.data() + produced_;
    }
    void Commit(size_t bytes) override { produced_ += bytes; }

private:
    std::string& text_;
    size_t packageSize_;
    size_t target_ = 0;
    size_t produced_ = 0;
};

// Tries the key that the first byte gives, then the one that the gzip magic gives.
bool Unpack(PackageInput& input, PackageTextSink& sink) {
    if (input.Size() < kMinPackageSize) return false;
    unsigned char head[2];
    input.Read(0, head, 2);
    const uint8_t key = head[0] ^ kPackageConstant;
    if (UnpackWithKey(input, key, sink)) return true;
    // Another tool may have packed with another constant. The gzip magic right behind the constant gives its
    // key away; one more try with that key costs nothing for our own packages, whose second byte always
    // descrambles to the magic with the first key.
    const uint8_t magicKey = head[1] ^ kGzipMagic1;
    return magicKey != key && UnpackWithKey(input, magicKey, sink);
}

}  // namespace

namespace {
// Runs an unpack into unpackedText; a refused package or one whose text does not fit in memory leaves no text
// behind (and gives false).
template <typename UnpackInto>
bool UnpackWhole(std::string& unpackedText, const UnpackInto& unpackInto) {
    bool ok = false;
    try {
        ok = unpackInto();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        unpackedText.clear();
        unpackedText.shrink_to_fit();
    }
    return ok;
}
}  // namespace

bool UnpackPBDBuffer(std::string_view package, std::string& unpackedText) {
    return UnpackWhole(unpackedText, [&] {
        MemoryInput input(package);
        StringSink sink(unpackedText, package.size());
        return Unpack(input, sink);
    });
}

bool UnpackPBDFile(const std::string& fileName, PackageTextSink& sink) {
    const std::string openError = "Cannot open file " + fileName;
    // A package can hold no more text than the limit, and deflate never makes text much larger; a package
    // file beyond the limit is not worth reading. Only a regular file is read: a FIFO or a device is no package.
    const uint64_t limit = kMaxModelFileBytes + (kMaxModelFileBytes >> 8);
    platform::OpenedFile file;
    platform::FileError error;
    if (!platform::OpenRegularFile(fileName, limit, file, error)) {
        if (error.problem == platform::FileProblem::kTooLarge) return false;
        throw FileOpenError(openError);
    }
    FileInput input(file.fd.Get(), file.size, openError);
    return Unpack(input, sink);
}

bool UnpackPBD(const std::string& fileName, std::string& unpackedText) {
    return UnpackWhole(unpackedText, [&] {
        // The package's own size sizes the first room for its text (the text grows past it as it inflates).
        uint64_t size = 0;
        if (struct stat info{}; ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            size = uint64_t(info.st_size);
        StringSink sink(unpackedText, static_cast<size_t>(size));
        return UnpackPBDFile(fileName, sink);
    });
}

}  // namespace vorlan
