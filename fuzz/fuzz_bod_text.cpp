// A whole model text through ParseBODText on a fresh store with no texture hook, checked against the same
// text split by the plain rules and handed to ParseBODLine line by line: the block-wise splitter must give
// the same store, the same result and the same error as the line parser it speeds up.
#include "BODLoader.h"
#include "StoreDiff.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vorlan;

namespace {

struct Outcome {
    bool result = false;
    bool raised = false;
    std::string error;
};

// The splitting rules stated in BODLoader.h, one step at a time.
bool ParseLineByLine(ModelStore& store, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    size_t p = 0;
    while (p < text.size() && store.Parser.EndState < 2) {
        size_t e = text.find_first_of("\r\n", p);
        if (e == std::string_view::npos) e = text.size();
        const std::string_view line = text.substr(p, e - p);
        if (line.find("VER") != std::string_view::npos) return false;
        ParseBODLine(store, line);
        p = e;
        if (p == text.size()) break;
        p += text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n' ? 2 : 1;
    }
    return true;
}

template <typename Parse>
Outcome Run(ModelStore& store, Parse parse) {
    Outcome outcome;
    ResetModel(store);
    try {
        outcome.result = parse();
    } catch (const ModelError& e) {
        outcome.raised = true;
        outcome.error = e.what();
    }
    return outcome;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_bod_text: %s\n", what.c_str());
    std::abort();
}

// What a load that did not raise leaves for the display-list builder: every triangle names vertices that
// exist, and texture numbers are listed once. (A raised error may leave the failing line's triangle half
// read, indices included; that store is never compiled, and the builder skips such triangles anyway.)
void CheckInvariants(const ModelStore& store, bool raised) {
    if (!raised)
        for (const FaceInfo& face : store.Faces)
            for (int32_t index : face.Vertex)
                if (index < 0 || static_cast<size_t>(index) >= store.Vertices.size())
                    Fail("triangle names a missing vertex");
    if (store.Parser.TextureIdSet.size() != store.TextureIds.size()) Fail("texture number listed twice");
    if (store.Vertices.size() > kMaxVertices || store.Faces.size() > kMaxFaces ||
        store.Materials.size() > kMaxMaterials)
        Fail("store beyond its limits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    ModelStore whole;
    const Outcome a = Run(whole, [&] { return ParseBODText(whole, text); });
    CheckInvariants(whole, a.raised);

    ModelStore lines;
    const Outcome b = Run(lines, [&] { return ParseLineByLine(lines, text); });

    if (a.raised != b.raised || a.error != b.error || a.result != b.result)
        Fail("outcome differs: text " + std::to_string(a.result) + " '" + a.error + "', lines " +
             std::to_string(b.result) + " '" + b.error + "'");
    std::string difference = storediff::Diff(whole, lines);
    if (difference.empty()) difference = storediff::DiffParser(whole.Parser, lines.Parser);
    if (!difference.empty()) Fail("store differs: " + difference);
    return 0;
}
