// Writing model text: the numbers of a line in the form the parser reads back exactly, and the material line.
// Import, the benchmark generator and the tests write their text through these; the caller ends the lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan::bodtext {

// "n;"
void Integer(std::string& out, int64_t value);
// The shortest text that reads back to the same float, "r;" (0 for a value that is not finite).
void Real(std::string& out, float value);
// At most `decimals` decimals, trailing zeros dropped but one: "0.25;", "1.0;", as modelling tools write them.
void Fixed(std::string& out, double value, int decimals);

// A comment's text: anything but a line break, and no upper-case letters (the loader refuses a line that
// holds "VER" anywhere, comments included).
std::string CommentText(std::string_view text);

// One material line of version 1, without its line end. Colours are 0-255 numbers, red, green, blue
// (the line holds them blue first).
struct MaterialLine {
    int32_t Number = 0;
    int32_t Texture = -1;
    int32_t Ambient[3] = {}, Diffuse[3] = {}, Specular[3] = {};
    int32_t Opacity = 0;    // 255 - 255 * opacity
    int32_t Emission = 0;   // over the viewer's constant 40/255
    int32_t Shininess = 0;  // OpenGL's exponent, 0 to 128
    int32_t TwoSided = 0;
    int32_t SphereMap = 0;
    bool Long = true;  // all 23 numbers; false: the 16 of older files (no two-sided or sphere-map field)
};
void Material(std::string& out, const MaterialLine& line);

}  // namespace vorlan::bodtext
