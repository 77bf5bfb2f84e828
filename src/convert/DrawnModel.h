// The model as the viewer draws it, in plain arrays: what export writes out, and the measure that import's
// output is held to. Filled through the model library without GL, in ModelAccess.cpp, the one file of this
// library that touches the model store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::convert {

// One look a group of triangles is drawn with: the material state that the display list compiles for the
// triangles' Material value, and the texture of that value's slot.
struct DrawnMaterial {
    std::string Name;
    int32_t MaterialValue = 0;  // the Material value of the triangles in the model file
    bool Fallback = false;      // the value names no material: drawn with the grey fallback material
    float Ambient[4] = {};      // red, green, blue, alpha, as the display list hands them to OpenGL
    float Diffuse[4] = {};
    float Specular[4] = {};
    float Emission[4] = {};
    float Shininess = 0;
    double Opacity = 1;  // only exactly 1 is opaque; others are drawn in the additive pass
    bool TwoSided = false;
    bool SphereMapped = false;    // its texture coordinates are generated as a reflection, not taken as stored
    int Texture = -1;             // index into DrawnModel::Textures; -1 when no texture is drawn
    bool TextureMissing = false;  // the slot names a texture file that is not there: drawn grey
    int32_t TextureNumber = -1;   // the number of the slot's texture file, when it has one

    bool Transparent() const { return Opacity != 1.0; }
};

struct DrawnTexture {
    int32_t Number = 0;    // NUMBER.jpg
    std::string FileName;  // where it was read
    std::string Jpeg;      // the file's bytes, unchanged
    int Width = 0;
    int Height = 0;
};

struct DrawnModel {
    std::vector<DrawnMaterial> Materials;
    std::vector<DrawnTexture> Textures;
    // Per triangle, in the order of the model file:
    std::vector<float> Positions;        // 9: three corners at (-X*s, Y*s, Z*s), s = 7 / ModelExtent
    std::vector<float> Normals;          // 3: the stored normal, zero for a degenerate triangle
    std::vector<float> TexCoords;        // 6: u, v of each corner as drawn (v is the file's, negated)
    std::vector<uint32_t> MaterialOf;    // index into Materials
    std::vector<std::string> ReadFiles;  // the model file and the texture files read
    int32_t Extent = 1;                  // ModelExtent
    bool BuiltIn = false;

    size_t TriangleCount() const { return MaterialOf.size(); }
};

// Reads a ".bod" or ".pbd" file as the viewer loads it, without GL: the texture files are read and decoded
// as the loader would, and kept as they are. False when the viewer refuses the file (a package that does not
// unpack, a version line); every other failure of the viewer's load raises the loader's error.
bool LoadDrawnModel(const std::string& fileName, const std::string& textureFolder, DrawnModel& model);

// The model the viewer shows before any file is loaded (it has no textures).
DrawnModel BuiltInDrawnModel();

// ---------------------------------------------------------------------------------------------------------
// The rest of what the converter takes from the model library, also in ModelAccess.cpp.

// What the viewer holds a model file to.
struct ViewerLimits {
    size_t Vertices;
    size_t Triangles;
    size_t Materials;
    size_t FileBytes;      // a model text
    int32_t TextureSlots;  // texture slots are 0 to TextureSlots - 1
    int TextureSide;       // pixels, each side of a texture picture
    uint64_t TexturePixels;
};
ViewerLimits GetViewerLimits();

// Raises the loader's TextureError (naming fileName) unless the viewer decodes these JPEG bytes; width and
// height receive the picture's size.
void CheckViewerTexture(std::string_view jpeg, const std::string& fileName, int& width, int& height);

// Reads and decodes a texture file as the loader does; raises the loader's TextureError.
void CheckTextureFile(const std::string& fileName);

// The text of a package, as the loader unpacks it. False for a package that does not unpack; raises the
// loader's FileOpenError for a file that cannot be read.
bool UnpackPackageFile(const std::string& fileName, std::string& text);
// A ".pbd" file name, as the loader tells packages from texts.
bool IsPackageName(const std::string& fileName);

}  // namespace vorlan::convert
