// What the statistics field of the status bar says about the model on show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan {
struct ModelData;
}

namespace vorlan::viewer {

struct ModelStatistics {
    uint64_t Triangles = 0;  // the triangles the model's display list was compiled with
    uint64_t Vertices = 0;
    uint64_t Materials = 0;
    uint64_t TexturesNamed = 0;   // distinct texture numbers named by materials and triangles
    uint64_t TexturesLoaded = 0;  // of those, the ones whose file was found (and so decoded) into a texture
};

// Reads the counts from a loaded model. Every fact the field shows comes from here, so that the store's owner
// can change without the field noticing. texturesFromFiles is false for the built-in model, which names no
// texture file although its material carries a texture number of 0.
ModelStatistics CountModel(const ModelData& model, bool texturesFromFiles = true);

// The texture files the model names (its texture folder, the number, ".jpg"), each once, by number.
std::vector<std::string> TextureFileNames(const ModelData& model);

// "Треугольников: 1 001 112 · вершин: 500 556 · материалов: 4 · текстур: 3 из 5".
std::string StatisticsText(const ModelStatistics& statistics);

// Digits in groups of three from the right, separated by blanks: 1001112 -> "1 001 112".
std::string GroupDigits(uint64_t value);

}  // namespace vorlan::viewer
