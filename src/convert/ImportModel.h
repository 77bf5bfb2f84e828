// import: any model Assimp reads becomes a model file the viewer loads, with its textures beside it.
#pragma once

#include "ImportIsolation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlan::convert {

struct ImportOptions {
    // Units of the model file for one unit of the source. Without it the largest absolute coordinate becomes
    // kDefaultLargestCoordinate, the most an integer coordinate holds exactly as a float.
    std::optional<double> Scale = std::nullopt;
    uint8_t Key = 0;  // the package key, for a ".pbd" output
    // The most triangles, vertices and materials written; the viewer's limits unless set (tests set less).
    std::optional<size_t> MaxTriangles = std::nullopt, MaxVertices = std::nullopt, MaxMaterials = std::nullopt;
    ImportBudget Budget = {};  // of the child process that runs the importer
};

inline constexpr int32_t kDefaultLargestCoordinate = 8388607;

struct ImportReport {
    std::vector<std::string> Files;  // the model file first, then the textures
    size_t Triangles = 0;
    size_t Vertices = 0;
    size_t Materials = 0;
    size_t Textures = 0;
    double Scale = 1;                  // the scale used
    std::vector<std::string> Notes;    // what the model file does not hold of the source, one sentence each
    std::vector<std::string> NotKept;  // the same, short: "smooth normals", "blending kind" ...
};

// Reads input with Assimp and writes output (".bod" text or ".pbd" package) and NUMBER.jpg textures beside it,
// numbered from 1 on with numbers whose files do not exist yet. Nothing is written when the model is beyond
// the viewer's limits or anything else fails; no input file is overwritten. Raises ConvertError.
ImportReport ImportModel(const std::string& input, const std::string& output, const ImportOptions& options);

}  // namespace vorlan::convert
