// A whole model text through ParseBODText on a fresh store with no texture hook, checked against the same
// text split by the plain rules and handed to ParseBODLine line by line, and against the same text fed to
// BODTextStream in pieces whose sizes the input picks: the block-wise splitter and the stream must give the
// same store, the same result and the same error as the line parser. Built a second time as
// fuzz_bod_text_large, which repeats each input to at least 1 MiB so that the large-text path (the scan for
// the NUL and the line count, the stream's sizing from its first piece) is fuzzed too.
#include "BODLoader.h"
#include "StoreDiff.h"

#include <algorithm>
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
    int64_t line = 0;
};

using storediff::ParseLineByLine;

template <typename Parse>
Outcome Run(ModelStore& store, Parse parse) {
    Outcome outcome;
    ResetModel(store);
    try {
        outcome.result = parse();
    } catch (const ModelError& e) {
        outcome.raised = true;
        outcome.error = e.what();
        outcome.line = e.LineNumber();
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

// Piece sizes from 1 to 64 KiB taken from the input's own bytes, so that breaks, CR LF pairs and NULs land on
// piece boundaries in ways the fuzzer can steer.
bool ParseInPieces(ModelStore& store, std::string_view text, std::string_view sizes) {
    BODTextStream stream(store, text.size());
    size_t at = 0;
    for (size_t i = 0; at < text.size(); ++i) {
        const uint8_t b = sizes.empty() ? 0 : static_cast<uint8_t>(sizes[i % sizes.size()]);
        size_t n = b < 128 ? size_t(b % 32) + 1 : size_t(b - 127) << 9;
        n = std::min(n, text.size() - at);
        if (!stream.Append(text.substr(at, n))) break;
        at += n;
    }
    return stream.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
#ifdef VORLAN_FUZZ_LARGE_TEXT
    std::string repeated;
    if (size == 0) return 0;
    while (repeated.size() < (size_t(1) << 20)) repeated.append(text);
    text = repeated;
#endif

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

    ModelStore pieces;
    const Outcome c = Run(pieces, [&] {
        return ParseInPieces(pieces, text, std::string_view(reinterpret_cast<const char*>(data), size));
    });
    if (a.raised != c.raised || a.error != c.error || a.result != c.result || a.line != c.line)
        Fail("outcome differs: text " + std::to_string(a.result) + " '" + a.error + "' line " + std::to_string(a.line) +
             ", pieces " + std::to_string(c.result) + " '" + c.error + "' line " + std::to_string(c.line));
    difference = storediff::Diff(whole, pieces);
    if (difference.empty()) difference = storediff::DiffParser(whole.Parser, pieces.Parser);
    if (!difference.empty()) Fail("store differs in pieces: " + difference);
    return 0;
}
