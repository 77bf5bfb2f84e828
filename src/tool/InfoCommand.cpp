// info: a short summary of a loaded model, as text or JSON.
#include "Commands.h"
#include "JsonWriter.h"
#include "ToolCommon.h"

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorlan::tool {

// Loads the model named by the arguments into a fresh context and prints a summary of what was
// stored. It returns kExitRaised when no context can be made or standard output cannot take the
// JSON, the outcome's own status when loading fails, and kExitLoaded otherwise.
int RunInfo(const Arguments& args) {
    const LoadArguments load = ParseLoadArguments(args, true);
    const ModelInput input(load.file);
    const auto context = MakeContext();
    if (!context) return kExitRaised;
    const LoadOutcome outcome = LoadIntoModel(input, load.textureFolder);
    // A missing result and a result that reports failure both leave through ExitStatus, so nothing
    // is printed about a model that did not load.
    if (!outcome.result || !*outcome.result) return ExitStatus(outcome);

    const ModelStore& store = outcome.Store();
    // Sets, not searches of the lists: a package of a million distinct numbers must not cost a million squared.
    std::vector<int32_t> numbers;
    std::unordered_set<int32_t> seen;
    // Keeps the first appearance of each number in order, with the materials' numbers before the
    // store's list: materials naming 4, 4, 2 and a list of 2, 7 give 4 2 7.
    auto addNumber = [&](int32_t number) {
        if (seen.insert(number).second) numbers.push_back(number);
    };
    for (const MaterialInfo& material : store.Materials) addNumber(material.TextureNumber);
    for (int32_t number : store.TextureIds) addNumber(number);

    std::vector<std::string> missing;
    std::unordered_set<std::string> missingSeen;
    for (const TextureRequest& request : outcome.textureRequests) {
        // Lists only requests whose file was not found, and each file name once, however many
        // requests named it.
        if (!request.present && missingSeen.insert(request.fileName).second) missing.push_back(request.fileName);
    }
    const int32_t maxAbs[3] = {store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ};

    if (load.json) {
        JsonWriter json(stdout);
        // Every member but the last ends with a comma and newline written by hand, so a new member
        // must bring its own separator, and the last one must close the object.
        json.raw("{");
        json.key("format"), json.number(kJsonFormat), json.raw(",\n");
        json.key("file"), json.string(input.Name()), json.raw(",\n");
        json.key("triangles"), json.number(store.FaceCount), json.raw(",\n");
        json.key("vertices"), json.number(static_cast<int64_t>(store.Vertices.size())), json.raw(",\n");
        json.key("materials"), json.number(static_cast<int64_t>(store.Materials.size())), json.raw(",\n");
        json.key("texture_numbers"), json.array(numbers.data(), numbers.size()), json.raw(",\n");
        json.key("missing_textures"), json.raw("[");
        for (size_t i = 0; i < missing.size(); ++i) {
            if (i) json.raw(", ");
            json.string(missing[i]);
        }
        json.raw("],\n");
        json.key("extent"), json.number(store.ModelExtent), json.raw(",\n");
        json.key("max_abs"), json.array(maxAbs, 3), json.raw(",\n");
        json.key("load_ms"), json.real(outcome.milliseconds), json.raw("}\n");
        // flush with no threshold writes everything still buffered. A failure there or in flushing
        // stdout returns kExitRaised, so a cut-off summary never reports success.
        if (!json.flush() || std::fflush(stdout) != 0) {
            Say("cannot write the summary to standard output");
            return kExitRaised;
        }
        return kExitLoaded;
    }

    std::string numberText;
    // The numbers are joined by single spaces; the string stays empty, and prints as "none", when
    // no material or list named a number.
    for (int32_t number : numbers) numberText += (numberText.empty() ? "" : " ") + std::to_string(number);
    std::printf("Model: %s\n", input.Name().c_str());
    std::printf("Triangles: %d\n", store.FaceCount);
    std::printf("Vertices: %zu\n", store.Vertices.size());
    std::printf("Materials: %zu\n", store.Materials.size());
    std::printf("Texture numbers: %s\n", numberText.empty() ? "none" : numberText.c_str());
    std::printf("Missing texture files: %zu\n", missing.size());
    for (const std::string& name : missing) std::printf("  %s\n", name.c_str());
    std::printf("Extent: %d (largest |X| %d, |Y| %d, |Z| %d)\n", store.ModelExtent, store.MaxAbsX, store.MaxAbsY,
                store.MaxAbsZ);
    std::printf("Load time: %.1f ms\n", outcome.milliseconds);
    return kExitLoaded;
}

}  // namespace vorlan::tool
