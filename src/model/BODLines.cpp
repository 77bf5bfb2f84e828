/*
 * Appends the numbers of a model text line, each ending in ";", and builds comment text and
 * version-1 material lines, all onto the caller's string. Material writes its whole line through
 * Integer.
 */
#include "BODLines.h"

#include <charconv>
#include <cmath>

namespace vorlan::bodtext {

void Integer(std::string& out, int64_t value) {
    char buffer[24];
    // An int64 needs at most 20 characters, so the 24-byte buffer always holds it; the returned
    // ptr marks the end of the text.
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    out += ';';
}

void Real(std::string& out, float value) {
    if (!std::isfinite(value)) value = 0.0f;
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    out += ';';
}

void Fixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    char buffer[64];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    if (decimals > 0)
        while (end[-1] == '0' && end[-2] != '.') --end;
    out.append(buffer, static_cast<size_t>(end - buffer));
    out += ';';
}

std::string CommentText(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        // Control bytes, CR and LF among them, become spaces, and upper-case letters become
        // lower-case, so "VER" cannot appear.
        if (static_cast<unsigned char>(c) < 32) c = ' ';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return safe;
}

void Material(std::string& out, const MaterialLine& line) {
    out += "MATERIAL1: ";
    Integer(out, line.Number);
    Integer(out, line.Texture);
    for (const int32_t* colour : {line.Ambient, line.Diffuse, line.Specular})
        for (int c = 2; c >= 0; --c) Integer(out, colour[c]);
    // The two zeros fill spare fields, which makes 16 numbers; the long form adds 7 more, for 23.
    for (const int32_t n : {line.Opacity, line.Emission, line.Shininess, 0, 0}) Integer(out, n);
    if (!line.Long) return;
    for (const int32_t n : {line.TwoSided, 0, 0, 0, line.SphereMap, 0, 0}) Integer(out, n);
}

}  // namespace vorlan::bodtext
