/*
 * Builds a synthetic torus as BOD text, as Wavefront OBJ text, and as striped JPEG textures for
 * the texture numbers the text names. Both text generators check the options with CheckOptions and
 * place grid point (i, j) with TorusPoint, so a vertex has the same position in both outputs. They
 * also give every grid cell the same two triangles with the same corner order. The BOD text is
 * laid out as material lines, a vertex count, the vertex lines, a "-1;-1;-1;" line, and then one
 * line per triangle. The OBJ writer reuses the BOD number writers and overwrites or drops the ";"
 * each number ends with.
 */
#include "ModelGenerator.h"

#include "BODLines.h"
#include "DevFormats.h"
#include "Files.h"

#include <array>
#include <cstdint>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace platform = vorlan::platform;

namespace modelgen {

namespace {

// Writes the integer followed by the ";" that ends a number in BOD text; the OBJ writer relies on
// that trailing character.
void AppendInt(std::string& out, long value) { vorlan::bodtext::Integer(out, value); }

// Texture coordinates as a modelling tool writes them: a dot and up to six decimals.
void AppendCoordinate(std::string& out, double value) { vorlan::bodtext::Fixed(out, value, 6); }

}  // namespace

// Radii in file units. Because the tube radius is below the main radius, the tube never reaches
// the axis, and no coordinate's magnitude exceeds 27000.
constexpr double kMajorRadius = 20000, kMinorRadius = 7000;
// Texture coordinates tile a non-round number of times, so that they carry all six decimals as real ones do.
constexpr double kUTiles = 2.37, kVTiles = 1.13;

void CheckOptions(const LargeModelOptions& options) {
    // Called before any output is reserved or written, so bad options throw before any work is
    // done.
    if (options.rings < 3 || options.sides < 3 || options.materials < 1) throw std::invalid_argument("torus too small");
}

// Vertex (i, j) of the torus in file units.
void TorusPoint(const LargeModelOptions& options, int i, int j, long xyz[3]) {
    // u goes around the main circle and v around the tube. Because i < rings, u stays below 2π.
    // For example, (0, 0) gives r = 27000 and xyz = (27000, 0, 0).
    const double u = 2 * std::numbers::pi * i / options.rings;
    const double v = 2 * std::numbers::pi * j / options.sides;
    const double r = kMajorRadius + kMinorRadius * std::cos(v);
    xyz[0] = std::lround(r * std::cos(u));
    xyz[1] = std::lround(r * std::sin(u));
    xyz[2] = std::lround(kMinorRadius * std::sin(v));
}

std::string GenerateLargeModel(const LargeModelOptions& options, LargeModelInfo* info) {
    CheckOptions(options);
    const int rings = options.rings, sides = options.sides;

    std::string out;
    // Roughly 200 bytes per vertex, covering its own line and its two triangle lines.
    out.reserve(static_cast<size_t>(rings) * sides * 200);
    out += "// synthetic torus for benchmarks\r\n";
    for (int m = 0; m < options.materials; ++m) {
        // Version 1, 16 numbers: number, texture, ambient, diffuse, specular (blue, green, red), opacity,
        // emission, shininess and two spare numbers.
        vorlan::bodtext::MaterialLine line;
        line.Number = m;
        // Texture numbers 1..materials, the files WriteLargeModelTextures writes first.
        line.Texture = m + 1;
        line.Ambient[0] = line.Ambient[1] = line.Ambient[2] = 40;
        // Diffuse shifts across materials. With 4 materials, m = 3 gives 90, 150, 210.
        line.Diffuse[0] = 150 - 20 * m;
        line.Diffuse[1] = 150;
        line.Diffuse[2] = 150 + 20 * m;
        line.Specular[0] = line.Specular[1] = line.Specular[2] = 90;
        line.Shininess = 20;
        line.Long = false;
        vorlan::bodtext::Material(out, line);
        out += "\r\n";
    }
    // The vertex count comes before the vertex lines it counts.
    AppendInt(out, long(rings) * sides);
    out += "\r\n";

    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            long xyz[3];
            TorusPoint(options, i, j, xyz);
            for (long c : xyz) AppendInt(out, c);
            out += "\r\n";
        }
    }
    // This line ends the vertex list; the triangle lines follow.
    out += "-1;-1;-1;\r\n";

    // The modulo wraps ring rings onto ring 0 and side sides onto side 0, which closes the torus.
    // With 1000 rings and 500 sides, index(1000, 3) = 3.
    auto index = [&](int i, int j) { return long(i % rings) * sides + j % sides; };
    for (int i = 0; i < rings; ++i) {
        // Equal bands of rings: with 4 materials and 1000 rings, rings 0..249 get material 0,
        // rings 250..499 get material 1, and so on.
        long material = long(i) * options.materials / rings;
        // With textureNumberEvery 50 and 4 materials, rings 49, 99 and 149 get 4, 5 and 6, and
        // ring 199 gets 4 again.
        if (options.textureNumberEvery > 0 && i % options.textureNumberEvery == options.textureNumberEvery - 1)
            material = options.materials + i / options.textureNumberEvery % 3;  // three texture numbers
        // u is not wrapped, so the last ring's u1 is kUTiles and not 0. The seam therefore has two
        // sets of coordinates.
        const double u0 = kUTiles * i / rings, u1 = kUTiles * (i + 1) / rings;
        for (int j = 0; j < sides; ++j) {
            const double v0 = kVTiles * j / sides, v1 = kVTiles * (j + 1) / sides;
            // Corners of the cell: a at (i, j), b at (i+1, j), c at (i+1, j+1), d at (i, j+1). The
            // cell is split into triangles a b c and a c d, each carrying the u, v of its three
            // corners.
            const long a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
            const struct {
                long p, q, r;
                double uv[6];
            } triangles[2] = {{a, b, c, {u0, v0, u1, v0, u1, v1}}, {a, c, d, {u0, v0, u1, v1, u0, v1}}};
            for (const auto& t : triangles) {
                AppendInt(out, material);
                AppendInt(out, t.p);
                AppendInt(out, t.q);
                AppendInt(out, t.r);
                // Kind -9: a triangle carrying texture coordinates.
                AppendInt(out, -9);
                for (double c2 : t.uv) AppendCoordinate(out, c2);
                out += "\r\n";
            }
        }
    }

    if (info) {
        // The counts are computed from the options, not counted from the text.
        info->vertices = size_t(rings) * sides;
        info->triangles = 2 * info->vertices;
        info->materials = size_t(options.materials);
    }
    return out;
}

std::string GenerateLargeModelObj(const LargeModelOptions& options, bool textureCoordinates) {
    CheckOptions(options);
    const int rings = options.rings, sides = options.sides;
    std::string out;
    out.reserve(static_cast<size_t>(rings) * sides * (textureCoordinates ? 120 : 60));
    out += "# synthetic torus for benchmarks\n";
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            long xyz[3];
            TorusPoint(options, i, j, xyz);
            // Mirrors X, as the header describes for the OBJ output.
            xyz[0] = -xyz[0];
            out += "v ";
            for (long c : xyz) {
                AppendInt(out, c);
                // Turns each number's ";" into a space; the last one becomes the newline.
                out.back() = ' ';
            }
            out.back() = '\n';
        }
    // The coordinates of the grid's points, the seam's twice (u runs to kUTiles there, as in the BOD text), each
    // written as the BOD text writes it.
    if (textureCoordinates)
        for (int i = 0; i <= rings; ++i)
            for (int j = 0; j <= sides; ++j) {
                out += "vt ";
                AppendCoordinate(out, kUTiles * i / rings);
                out.back() = ' ';  // each number comes with the ";" that ends it in BOD text
                AppendCoordinate(out, kVTiles * j / sides);
                out.back() = '\n';
            }
    // OBJ counts from 1; the BOD triangles' corners in the same order.
    auto index = [&](int i, int j) { return long(i % rings) * sides + j % sides + 1; };
    // Not wrapped, unlike index: each row of the texture grid has sides + 1 points, counted from
    // 1. With 500 sides, uvIndex(1, 0) = 502.
    auto uvIndex = [&](int i, int j) { return long(i) * (sides + 1) + j + 1; };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const long a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
            const long ta = uvIndex(i, j), tb = uvIndex(i + 1, j), tc = uvIndex(i + 1, j + 1), td = uvIndex(i, j + 1);
            using Corners = std::array<std::array<long, 2>, 3>;
            for (const Corners& t : {Corners{{{a, ta}, {b, tb}, {c, tc}}}, Corners{{{a, ta}, {c, tc}, {d, td}}}}) {
                out += 'f';
                for (const std::array<long, 2>& corner : t) {
                    out += ' ';
                    AppendInt(out, corner[0]);
                    out.pop_back();  // the ";" that ends a number in BOD text
                    if (textureCoordinates) {
                        out += '/';
                        AppendInt(out, corner[1]);
                        out.pop_back();
                    }
                }
                out += '\n';
            }
        }
    return out;
}

bool WriteLargeModelTextures(const std::string& folder, const LargeModelOptions& options) {
    // Texture numbers 1..materials of the materials, and materials..materials+2 that bands of triangles name.
    const int count = options.materials + (options.textureNumberEvery > 0 ? 2 : 0);
    constexpr int kSide = 256;
    for (int n = 1; n <= count; ++n) {
        std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &rgb[(size_t(y) * kSide + x) * 3];
                // Diagonal stripes 16 pixels wide. Only the stripe colour depends on n; the colour
                // between stripes is the same in every file.
                const bool stripe = ((x + y) / 16) % 2 == 0;
                p[0] = static_cast<uint8_t>(stripe ? 60 * n % 256 : 230);
                p[1] = static_cast<uint8_t>(stripe ? 90 + 25 * n : 200);
                p[2] = static_cast<uint8_t>(stripe ? 255 - 35 * n : 120);
            }
        const std::string jpeg = devformats::EncodeJPEG(rgb, kSide, kSide, 90);
        // Returns false at the first file that cannot be written; files already written stay in
        // place.
        if (!platform::ReplaceFileAtomically(folder + std::to_string(n) + ".jpg", jpeg)) return false;
    }
    return true;
}

}  // namespace modelgen
