// Makes the binary files of samples/: the JPEG textures, drawn from procedural patterns, and ship.pbd, the
// packed copy of ship.bod. The models themselves are written by hand.
//
//   vorlan-make-samples SAMPLES-FOLDER
//
// The output is the same on every run, so the committed files only change when a pattern does.

#include "DevFormats.h"
#include "Files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace platform = vorlan::platform;

namespace {

constexpr int kSide = 64;

struct Color {
    double r, g, b;
};

Color Mix(Color a, Color b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Color Scale(Color c, double s) { return {c.r * s, c.g * s, c.b * s}; }

// Lattice noise from an integer hash: repeatable everywhere, no random generator state.
double Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

// Smooth value noise that wraps at the picture's edge, so that repeated textures show no seam.
double Noise(double x, double y, int cells, int seed) {
    double fx = x * cells / kSide, fy = y * cells / kSide;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int cx, int cy) {
        return Hash(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed);
    };
    double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return top + (bottom - top) * ty;
}

double Grain(double x, double y, int seed) {
    return 0.5 * Noise(x, y, 4, seed) + 0.3 * Noise(x, y, 8, seed + 1) + 0.2 * Noise(x, y, 16, seed + 2);
}

using Pattern = std::function<Color(int x, int y)>;  // x to the right, y down from the top row

std::string Render(const Pattern& pattern) {
    std::vector<uint8_t> rgb(size_t{kSide} * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            Color c = pattern(x, y);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 3];
            p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0, 255.0)));
            p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0, 255.0)));
            p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0, 255.0)));
        }
    return devformats::EncodeJPEG(rgb, kSide, kSide, 90);
}

// Rows of blocks with mortar between them, every other row shifted by half a block.
Color Masonry(int x, int y, int blockW, int blockH, Color block, Color mortar, int seed) {
    int row = y / blockH;
    int shifted = x + (row % 2) * blockW / 2;
    int col = shifted / blockW;
    bool joint = (y % blockH) < 2 || (shifted % blockW) < 2;
    if (joint) return Scale(mortar, 0.9 + 0.2 * Grain(x, y, seed));
    double tone = 0.8 + 0.3 * Hash(col % (kSide / blockW + 1), row, seed + 7);
    return Scale(block, tone * (0.85 + 0.25 * Grain(x, y, seed + 3)));
}

struct Texture {
    int number;
    Pattern pattern;
};

std::vector<Texture> Textures() {
    return {
        // 10: crate planks with a frame and a diagonal brace.
        {10,
         [](int x, int y) {
             Color wood{168, 118, 62};
             bool frame = x < 6 || x >= kSide - 6 || y < 6 || y >= kSide - 6;
             bool brace = std::abs(x - (kSide - 1 - y)) < 5;
             double streak = 0.8 + 0.35 * Noise(x * 0.3, y * 4.0, 8, 11);
             Color c = Scale(wood, streak);
             if (frame || brace) c = Scale({190, 140, 80}, 0.9 + 0.2 * Grain(x, y, 12));
             if (!frame && !brace && (y % 13) == 0) c = Scale(c, 0.55);
             return c;
         }},
        // 11: blue and white checks.
        {11,
         [](int x, int y) {
             bool dark = ((x / 8) + (y / 8)) % 2 != 0;
             return dark ? Color{40, 80, 170} : Color{235, 238, 245};
         }},
        // 12: brushed metal plate with rivets near the corners.
        {12,
         [](int x, int y) {
             Color c = Scale({150, 155, 165}, 0.85 + 0.25 * Noise(x * 8.0, y * 0.5, 16, 21));
             for (int cx : {8, kSide - 9})
                 for (int cy : {8, kSide - 9}) {
                     double d = std::hypot(x - cx, y - cy);
                     if (d < 3.5) c = Mix({230, 232, 238}, {90, 92, 100}, (x - cx + y - cy + 4) / 8.0);
                 }
             return c;
         }},
        // 20: sandstone blocks.
        {20,
         [](int x, int y) {
             return Masonry(x, y, 32, 16, {222, 186, 126}, {150, 128, 96}, 31);
         }},
        // 21: shaded stone.
        {21,
         [](int x, int y) {
             return Scale({170, 150, 120}, 0.7 + 0.45 * Grain(x, y, 41));
         }},
        // 22: sand with wind ripples.
        {22,
         [](int x, int y) {
             double ripple = 0.5 + 0.5 * std::sin((y + 3 * Noise(x, y, 4, 51)) * 2 * std::numbers::pi / 8);
             return Scale(Mix({214, 190, 140}, {236, 214, 164}, ripple), 0.9 + 0.15 * Grain(x, y, 52));
         }},
        // 23: gold leaf with a sheen across it.
        {23,
         [](int x, int y) {
             double sheen = 0.5 + 0.5 * std::cos((x + y) * 2 * std::numbers::pi / kSide);
             return Scale(Mix({170, 120, 30}, {255, 225, 120}, sheen), 0.9 + 0.15 * Grain(x, y, 61));
         }},
        // 24: a soft orange and violet veil.
        {24,
         [](int x, int y) {
             double wave = 0.5 + 0.5 * std::sin((x + 6 * Noise(x, y, 4, 71)) * 2 * std::numbers::pi / 32);
             return Mix(Mix({250, 160, 80}, {160, 90, 200}, y / double(kSide - 1)), {255, 230, 200}, 0.3 * wave);
         }},
        // 30: red bricks.
        {30,
         [](int x, int y) {
             return Masonry(x, y, 16, 8, {178, 74, 52}, {196, 190, 178}, 81);
         }},
        // 31: rows of rounded roof tiles.
        {31,
         [](int x, int y) {
             int row = y / 8;
             int lx = (x + (row % 2) * 8) % 16;
             double edge = std::abs(lx - 7.5) / 8.0;
             double shade = 1.0 - 0.45 * (y % 8) / 8.0 - 0.25 * edge * edge;
             return Scale({168, 62, 44}, shade * (0.9 + 0.2 * Grain(x, y, 91)));
         }},
        // 32: a door of vertical planks with a knob.
        {32,
         [](int x, int y) {
             Color c = Scale({122, 74, 38}, 0.8 + 0.35 * Noise(x * 4.0, y * 0.3, 8, 101));
             if (x % 16 == 0) c = Scale(c, 0.5);
             if (std::hypot(x - 52, y - 34) < 3.0) c = {220, 190, 90};
             return c;
         }},
        // 33: a sky and ground picture for reflections.
        {33,
         [](int x, int y) {
             double t = y / double(kSide - 1);
             Color c = t < 0.55 ? Mix({70, 120, 210}, {225, 235, 250}, t / 0.55)
                                : Mix({150, 130, 100}, {80, 70, 55}, (t - 0.55) / 0.45);
             if (t < 0.5) c = Mix(c, {255, 255, 255}, 0.5 * std::max(0.0, Noise(x, y, 4, 111) - 0.45));
             return c;
         }},
        // 40: hull panels with dark seams.
        {40,
         [](int x, int y) {
             bool seam = (x % 32) == 0 || (y % 16) == 0 || ((x + 16) % 32 == 0 && (y / 16) % 2 == 1);
             Color c = Scale({205, 208, 214}, 0.88 + 0.14 * Grain(x, y, 121) + 0.04 * Hash(x / 32, y / 16, 122));
             return seam ? Scale(c, 0.45) : c;
         }},
        // 41: red with a white stripe near the edge.
        {41,
         [](int x, int y) {
             Color c = x > 44 && x < 52 ? Color{240, 240, 235} : Color{190, 40, 36};
             return Scale(c, 0.9 + 0.12 * Grain(x, y, 131));
         }},
        // 43: engine glow, white at the centre fading to blue.
        {43,
         [](int x, int y) {
             double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
             return Mix({255, 255, 255}, {30, 90, 255}, d * 1.4);
         }},
    };
}

bool ReadText(const std::string& path, std::string& text) {
    platform::FileError error;
    return platform::ReadWholeFile(path, UINT64_MAX, text, error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlan-make-samples SAMPLES-FOLDER\n");
        return 64;
    }
    const std::string folder = std::string(argv[1]) + "/";
    for (const Texture& t : Textures()) {
        std::string path = folder + std::to_string(t.number) + ".jpg";
        if (!platform::ReplaceFileAtomically(path, Render(t.pattern))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::string text;
    if (!ReadText(folder + "ship.bod", text)) {
        std::fprintf(stderr, "cannot read %sship.bod\n", folder.c_str());
        return 1;
    }
    // A key other than 0, so that the sample shows the scrambling too.
    devformats::PackOptions options;
    options.key = 0xA7;
    options.level = 9;
    if (!platform::ReplaceFileAtomically(folder + "ship.pbd", devformats::PackPBD(text, options))) {
        std::fprintf(stderr, "cannot write %sship.pbd\n", folder.c_str());
        return 1;
    }
    return 0;
}
