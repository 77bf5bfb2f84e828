// Large synthetic models for the benchmarks: a torus written as BOD text.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace modelgen
