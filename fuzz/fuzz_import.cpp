// The import path as the product runs it: the source's bytes go to the third-party importer in its child
// process, under budgets, and what comes back is decoded and made into model text by this process, which is
// what the fuzzer watches. Inputs whose first byte has its high bit set feed the decoder of the child's answer
// directly: the one thing the parent takes from the importer. The other first bytes choose the source's format.
#include "ConvertFiles.h"
#include "Files.h"
#include "ImportIsolation.h"
#include "ImportModel.h"
#include "ImportedScene.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr std::array<const char*, 8> kExtensions = {".obj", ".gltf", ".glb", ".stl", ".ply", ".dae", ".3mf", ".off"};

const std::string& Folder() {
    static const vorlan::platform::TemporaryFolder temporary("fuzz-import-");
    static const std::string folder = temporary.Path() + "/";
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    using vorlan::convert::ConvertError;
    if (data[0] & 0x80) {
        try {
            const vorlan::convert::ImportedScene scene = vorlan::convert::DecodeScene(bytes);
            // What decodes encodes to the same bytes: nothing is dropped or made up on the way.
            if (vorlan::convert::EncodeScene(scene) != bytes) std::abort();
        } catch (const ConvertError&) {
        }
        return 0;
    }
    const std::string source = Folder() + "source" + kExtensions[data[0] % kExtensions.size()];
    const std::string output = Folder() + "out.bod";
    vorlan::convert::WriteOutputFile(source, bytes);
    vorlan::convert::ImportOptions options;
    options.Budget.MemoryBytes = uint64_t(256) << 20;
    options.Budget.CpuSeconds = 5;
    options.Budget.WallSeconds = 10;
    try {
        vorlan::convert::ImportModel(source, output, options);
    } catch (const ConvertError&) {
    }
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        if (entry.path().filename() != std::filesystem::path(source).filename()) std::filesystem::remove(entry.path());
    return 0;
}
