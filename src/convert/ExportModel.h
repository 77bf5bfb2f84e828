// export: the model as the viewer draws it, written by Assimp in a format of today's tools.
#pragma once

#include "ConvertFiles.h"
#include "DrawnModel.h"

#include <optional>
#include <string>
#include <vector>

namespace vorlan::convert {

enum class ExportFormat { Glb, Gltf, Obj, Stl, Ply, ThreeMf, Dae };

// The format an output file name asks for by its extension (any case); empty for one we do not write.
std::optional<ExportFormat> ExportFormatFor(const std::string& path);
// The extensions export takes, for usage texts: ".glb, .gltf, ...".
std::string ExportExtensions();

struct ExportReport {
    std::vector<std::string> Files;  // every file written, the model file first
    size_t Triangles = 0;
    size_t Materials = 0;
    size_t Textures = 0;
    // What the viewer draws and this format cannot hold, one sentence each.
    std::vector<std::string> NoEquivalent;
};

// Writes the model to outPath (and, for some formats, files beside it: ".mtl", ".bin", textures). Either
// every file is in place or none has changed; no file of inputs is overwritten. Raises ConvertError.
ExportReport ExportDrawnModel(const DrawnModel& model, const std::string& outPath, ExportFormat format,
                              const InputFiles& inputs);

}  // namespace vorlan::convert
