// Pieces of the BOD parser shared by the line entry point and the whole-text splitter.
#pragma once

#include "ModelReading.h"

#include <cstdint>
#include <string_view>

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

// Reads one normalised line into the store. The byte after the line must be readable and NUL.
// mayHoldMaterial is false only when the line has no "M".
void ParseNormalizedLine(ModelStore& store, std::string_view normalized, bool mayHoldMaterial);

[[noreturn]] void ThrowBadInteger(std::string_view field);
[[noreturn]] void ThrowBadFloat(std::string_view field);

}  // namespace vorlan::bodparser
