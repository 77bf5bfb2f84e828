// Pieces of the BOD parser shared by the line entry point and the whole-text splitter.
#pragma once

#include "ModelReading.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorlan::bodparser {

// Byte classes of the normalising pass.
enum : uint8_t {
    kKeep,     // copied through the case map
    kSkip,     // blank or tab: dropped
    kCut,      // "/": the rest of the line is a comment
    kLetterM,  // "M" or "m": the line may name a material, worth a search for the word
    kLetterV,  // "V": the raw line may hold "VER"
};

struct NormalizeTables {
    char map[256];  // upper-case ASCII letters, "." -> ","
    uint8_t cls[256];
};
extern const NormalizeTables kNormalize;

struct NormalizedLine {
    size_t length;      // bytes written
    const char* cutAt;  // the "/" that began a comment, or the end of the input
    bool sawLetterM;
    bool sawLetterV;  // before cutAt only
};

// Writes the normalised form of [p, end) to out (which may be p itself: output never outruns input).
inline NormalizedLine NormalizeInto(char* out, const char* p, const char* end) {
    char* o = out;
    bool m = false, v = false;
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const uint8_t k = kNormalize.cls[c];
        if (k == kKeep) [[likely]] {
            *o++ = kNormalize.map[c];
            continue;
        }
        if (k == kSkip) continue;
        if (k == kCut) break;
        m |= k == kLetterM;
        v |= k == kLetterV;
        *o++ = kNormalize.map[c];
    }
    return {static_cast<size_t>(o - out), p, m, v};
}

// Triangles of a piece of text parsed ahead of its turn, on another thread, against the vertex and material
// counts it will be read with if the lines before it do not change them. Never touches the store: its vertices
// are read through a pointer that stays valid while the store's vertices do not grow (the caller sees to that).
struct SideTriangles {
    const PointInfo* VertexData = nullptr;
    size_t VertexTotal = 0;
    size_t Materials = 0;
    size_t FacesAhead = 0;  // triangles the store may hold before these, for the limit
    std::vector<FaceInfo> Faces;
    std::vector<SecondUVInfo> Seconds;  // Face numbers count from the first of Faces
    std::vector<int32_t> TextureIds;    // texture numbers in first-seen order, each once
    std::unordered_set<int32_t> TextureIdSet;
    size_t Triangles = 0;

    size_t FacesBefore() const { return FacesAhead; }
    std::vector<SecondUVInfo>& SecondUVs() { return Seconds; }
    size_t VertexCount() const { return VertexTotal; }
    const PointInfo* Vertices() const { return VertexData; }
    size_t MaterialCount() const { return Materials; }
    void NameTexture(int32_t number) {
        if (TextureIdSet.insert(number).second) TextureIds.push_back(number);
    }
};

// Takes one normalised line of a side parse: true when it was read (a triangle, or a line that is nothing in
// any state), false when the side has to stop before it.
bool ParseSideLine(SideTriangles& side, std::string_view normalized, bool mayHoldMaterial);

// Reads one normalised line into the store. The byte after the line must be readable and NUL.
// mayHoldMaterial is false only when the line has no "M".
void ParseNormalizedLine(ModelStore& store, std::string_view normalized, bool mayHoldMaterial);

[[noreturn]] void ThrowBadInteger(std::string_view field);
[[noreturn]] void ThrowBadFloat(std::string_view field);

}  // namespace vorlan::bodparser
