// info: a short summary of a loaded model.
#include "Commands.h"
#include "ToolCommon.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorlan::tool {

int RunInfo(const Arguments& args) {
    const LoadArguments load = ParseLoadArguments(args);
    const auto context = MakeContext();
    if (!context) return kExitRaised;
    const LoadOutcome outcome = LoadIntoModel(load);
    if (!outcome.result || !*outcome.result) return ExitStatus(outcome);

    const ModelStore& store = outcome.Store();
    std::string numbers;
    // Sets, not searches of the lists: a package of a million distinct numbers must not cost a million squared.
    std::unordered_set<int32_t> seen;
    auto addNumber = [&](int32_t number) {
        if (!seen.insert(number).second) return;
        if (!numbers.empty()) numbers += ' ';
        numbers += std::to_string(number);
    };
    for (const MaterialInfo& material : store.Materials) addNumber(material.TextureNumber);
    for (int32_t number : store.TextureIds) addNumber(number);

    std::vector<std::string> missing;
    std::unordered_set<std::string> missingSeen;
    for (const TextureRequest& request : outcome.textureRequests) {
        if (!request.present && missingSeen.insert(request.fileName).second) missing.push_back(request.fileName);
    }

    std::printf("Model: %s\n", load.file.c_str());
    std::printf("Triangles: %d\n", store.FaceCount);
    std::printf("Vertices: %zu\n", store.Vertices.size());
    std::printf("Materials: %zu\n", store.Materials.size());
    std::printf("Texture numbers: %s\n", numbers.empty() ? "none" : numbers.c_str());
    std::printf("Missing texture files: %zu\n", missing.size());
    for (const std::string& name : missing) std::printf("  %s\n", name.c_str());
    std::printf("Extent: %d (largest |X| %d, |Y| %d, |Z| %d)\n", store.ModelExtent, store.MaxAbsX, store.MaxAbsY,
                store.MaxAbsZ);
    std::printf("Load time: %.1f ms\n", outcome.milliseconds);
    return kExitLoaded;
}

}  // namespace vorlan::tool
