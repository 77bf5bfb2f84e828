// A model text through RenderModel with centring, as `vorlan-model thumbnail` draws it, on one headless context:
// loading, the display list, the scene and the centring of the drawn corners must stay defined for any file
// (a corner at X = -2147483648, an extent of 0 or of 2147483647, no triangle at all). The view is chosen by a hash
// of the input, so the seeds stay plain model files and a finding replays exactly.
#include "BODLoader.h"
#include "DevFormats.h"
#include "Files.h"
#include "HeadlessContext.h"
#include "ModelRender.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace vorlan;

namespace {

HeadlessContext* context = nullptr;
std::string folder;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_render: %s\n", what);
    std::abort();
}

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

uint64_t Hash(std::string_view bytes) {  // FNV-1a
    uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Made once: a context per input would dominate the run, and Mesa keeps some of what it allocates for one.
    try {
        context = new HeadlessContext(32, 32);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz_render: %s\n", error.what());
        std::exit(1);
    }
    char pattern[] = "/tmp/fuzz_render-XXXXXX";
    if (!mkdtemp(pattern)) Fail("no scratch folder");
    folder = std::string(pattern) + "/";
    std::atexit(RemoveScratch);  // libFuzzer ends its runs through exit()
    // Textures 10 to 12 exist and decode; every other number is a missing file, drawn grey.
    for (int number = 10; number <= 12; ++number) {
        const std::vector<uint8_t> pixels = {
            static_cast<uint8_t>(number * 20), 90, 40, 200, 30, 60, 10, 250, 120, 70, 70, 70};
        if (!platform::ReplaceFileAtomically(folder + std::to_string(number) + ".jpg",
                                             devformats::EncodeJPEG(pixels, 2, 2)))
            Fail("cannot write a texture");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string model = folder + "model.bod";
    if (!platform::ReplaceFileAtomically(model, bytes)) Fail("cannot write the model");

    const uint64_t h = Hash(bytes);
    RenderRequest request;
    request.ModelFile = model;
    request.TextureFolder = folder;
    request.Width = 16 + static_cast<int>(h % 33);
    request.Height = 16 + static_cast<int>((h >> 6) % 33);
    request.CenterModel = true;
    request.TransparentBackground = true;
    request.TolerateBadTextures = true;
    request.View.ViewPosition = (h >> 12) % 4 != 0;  // centring acts on the outside view
    request.View.UseTextures = (h >> 14) & 1;
    request.View.Transp = (h >> 15) & 1;
    request.View.Lights = (h >> 16) & 1;
    request.View.MaterialColor = (h >> 17) & 1;
    static const char* const kModes[] = {"Fill", "Lines", "Points"};
    request.ModelType = kModes[(h >> 18) % 3];
    request.Turn = (h >> 20) & 1;
    request.TurnX = static_cast<int32_t>((h >> 21) % 601) - 300;
    request.TurnY = static_cast<int32_t>((h >> 31) % 601) - 300;
    request.ViewDistance = 1.0f + static_cast<float>((h >> 41) % 25);

    RenderedImage image;
    try {
        if (RenderModel(*context, request, image) &&
            image.Rgba.size() != static_cast<size_t>(request.Width) * static_cast<size_t>(request.Height) * 4)
            Fail("a picture of another size than asked for");
    } catch (const ModelError&) {
        // A file the loader refuses with an error is an answer too.
    }
    return 0;
}
