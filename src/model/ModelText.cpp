// Resetting the store for a load, and splitting a whole model text into lines for the parser.
#include "BODLoader.h"
#include "BODParserInternal.h"

#include <cstring>

void ResetModel(ModelStore& store) {
    store.Materials.clear();
    store.Vertices.clear();
    store.Faces.clear();
    store.TextureIds.clear();
    store.TextureIdSet.clear();
    // The counts describe the arrays just emptied; left stale they would let a build read past Faces.
    store.FaceCount = 0;
    store.MaterialCount = 0;
    store.EndState = 0;
    store.TriangleSection = 0;
    store.VertexSection = 0;
    store.MaxAbsX = store.MaxAbsY = store.MaxAbsZ = 1;
}

namespace {

// The next occurrence of c at or after p, or end. Cached per character by the caller so that a text with
// only one kind of line break is searched once for the other kind, not once per line.
const char* Find(const char* p, const char* end, char c) {
    const void* hit = std::memchr(p, c, static_cast<size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace

bool ParseBODText(ModelStore& store, std::string_view text) {
    const char* p = text.data();
    const char* end = Find(p, p + text.size(), '\0');  // a NUL ends the whole text
    const char* nextLF = Find(p, end, '\n');
    const char* nextCR = Find(p, end, '\r');

    while (p < end && store.EndState < 2) {
        if (nextLF < p) nextLF = Find(p, end, '\n');
        if (nextCR < p) nextCR = Find(p, end, '\r');
        const char* lineEnd = nextLF < nextCR ? nextLF : nextCR;
        const size_t rawLength = static_cast<size_t>(lineEnd - p);

        if (store.LineBuffer.size() < rawLength) store.LineBuffer.resize(rawLength);
        bodparser::NormalizedLine line = bodparser::NormalizeInto(store.LineBuffer.data(), p, lineEnd);
        // A version line refuses the file. It is looked for in the raw line, comments included, and only
        // upper-case counts.
        bool mayHoldVer = line.sawLetterV ||
                          (line.cutAt != lineEnd &&
                           std::memchr(line.cutAt, 'V', static_cast<size_t>(lineEnd - line.cutAt)) != nullptr);
        if (mayHoldVer && std::string_view(p, rawLength).find("VER") != std::string_view::npos) return false;

        bodparser::ParseNormalizedLine(store, std::string_view(store.LineBuffer.data(), line.length),
                                       line.sawLetterM);

        if (lineEnd == end) break;
        p = lineEnd + 1;
        if (*lineEnd == '\r' && p < end && *p == '\n') ++p;  // CR LF is one break
    }
    return true;
}
