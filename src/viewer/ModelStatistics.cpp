#include "ModelStatistics.h"

#include "BODLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace vorlan::viewer {

namespace {

// A texture goes into a texture object only through a slot of the table; a number outside it loads nothing.
bool SlotInTable(int32_t slot) { return slot >= 0 && slot < kTextureSlotCount; }

// A load that returned has decoded every texture file that was present (one that is not decodable fails the
// load), so after it "present" means "loaded".
bool TextureFilePresent(const std::string& fileName) {
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Texture number -> whether any of its uses goes into a slot of the table. A material loads its texture file
// into the slot of its own number; a triangle that names a texture uses that number as the slot.
std::map<int32_t, bool> NamedTextures(const ModelData& store) {
    std::map<int32_t, bool> named;
    for (const MaterialInfo& m : store.Materials) named[m.TextureNumber] |= SlotInTable(m.Number);
    for (int32_t number : store.TextureIds) named[number] |= SlotInTable(number);
    return named;
}

std::string TextureFileName(const ModelData& store, int32_t number) {
    return store.TextureFolder + std::to_string(number) + ".jpg";
}

}  // namespace

std::vector<std::string> TextureFileNames(const ModelData& store) {
    std::vector<std::string> files;
    for (const auto& entry : NamedTextures(store)) files.push_back(TextureFileName(store, entry.first));
    return files;
}

ModelStatistics CountModel(const ModelData& store, bool texturesFromFiles) {
    ModelStatistics s;
    const int64_t faces = static_cast<int64_t>(store.Faces.size());
    s.Triangles = static_cast<uint64_t>(std::clamp<int64_t>(store.FaceCount, 0, faces));
    s.Vertices = store.Vertices.size();
    s.Materials = store.Materials.size();
    if (!texturesFromFiles) return s;

    const std::map<int32_t, bool> named = NamedTextures(store);
    s.TexturesNamed = named.size();
    for (const auto& [number, slotted] : named)
        if (slotted && TextureFilePresent(TextureFileName(store, number))) ++s.TexturesLoaded;
    return s;
}

std::string GroupDigits(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
        grouped += digits[i];
    }
    return grouped;
}

std::string StatisticsText(const ModelStatistics& s) {
    // The middle dot is U+00B7.
    return "Треугольников: " + GroupDigits(s.Triangles) + " \u00b7 вершин: " + GroupDigits(s.Vertices) +
           " \u00b7 материалов: " + GroupDigits(s.Materials) + " \u00b7 текстур: " + GroupDigits(s.TexturesLoaded) +
           " из " + GroupDigits(s.TexturesNamed);
}

}  // namespace vorlan::viewer
