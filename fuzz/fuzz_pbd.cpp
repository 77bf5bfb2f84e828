// Raw bytes through UnpackPBDBuffer, which must refuse damage with false and never read outside the package
// or allocate beyond the model size limit. Small inputs also go the other way: packed with the package
// writer under a key taken from the input, they must unpack to exactly themselves.
#include "BODLoader.h"
#include "DevFormats.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vorlan;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_pbd: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string text = "left over from an earlier package";
    if (UnpackPBDBuffer(bytes, text)) {
        if (text.empty() || text.size() > kMaxModelFileBytes) Fail("unpacked text of an impossible length");
    } else if (!text.empty()) {
        Fail("a refused package left text behind");
    }

    if (size > 0 && size <= 4096) {
        devformats::PackOptions options;
        options.key = data[size - 1];
        options.level = data[0] % 10;
        std::string unpacked;
        if (!UnpackPBDBuffer(devformats::PackPBD(bytes, options), unpacked)) Fail("a sound package was refused");
        if (unpacked != bytes) Fail("a sound package unpacked to another text");
    }
    return 0;
}
