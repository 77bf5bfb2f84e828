// Large synthetic models for the benchmarks: a torus written as BOD text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace modelgen {

struct LargeModelOptions {
    int rings = 1000;   // around the torus's main circle
    int sides = 500;    // around its tube; vertices = rings * sides, triangles twice that
    int materials = 4;  // MATERIAL lines; each takes an equal band of rings
    // Every this many rings, one band of triangles names a texture number instead of a material, so that the
    // deferred-texture list is exercised too. 0 turns it off.
    int textureNumberEvery = 50;
};

struct LargeModelInfo {
    size_t vertices = 0;
    size_t triangles = 0;
    size_t materials = 0;
};

// The BOD text of a torus with texture coordinates on every triangle (Kind -9), lines ended by CR LF.
std::string GenerateLargeModel(const LargeModelOptions& options = {}, LargeModelInfo* info = nullptr);

// The same mesh as a Wavefront OBJ text (vertices and triangles, the X axis mirrored as the viewer draws it),
// for setting other viewers against this one; with textureCoordinates, the triangles' texture coordinates too,
// with the decimals of the BOD text, so that an OBJ reader has as much to read as the BOD parser.
std::string GenerateLargeModelObj(const LargeModelOptions& options = {}, bool textureCoordinates = false);

// Writes the JPEG textures the torus names (1.jpg and up, 256x256 stripes of a colour each) into folder, which
// ends with "/". False when a file cannot be written.
bool WriteLargeModelTextures(const std::string& folder, const LargeModelOptions& options = {});

}  // namespace modelgen
