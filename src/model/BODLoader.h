// The model library: the one model store, the BOD text parser, the PBD package reader, the JPEG texture
// loader, the display-list builder, the built-in model and model file loading.
//
// Everything here runs on the thread whose OpenGL context is current (the viewer's GUI thread, or the
// headless context of the command-line tool and the tests). The parser and the package reader need no
// context at all: the parser reaches the texture loader only through ModelStore::TextureLoader.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Errors. Every failure of a load that is not a plain "false" is one of these; the text is what the user sees.

class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A field of a BOD line that is not a number: "'%s' is not a valid integer value" and its float twin.
class ConversionError : public ModelError {
public:
    using ModelError::ModelError;
};
// "Cannot open file %s".
class FileOpenError : public ModelError {
public:
    using ModelError::ModelError;
};
// A texture file that is present but cannot be decoded.
class TextureError : public ModelError {
public:
    using ModelError::ModelError;
};
// A file whose content the store cannot hold: a triangle that names a vertex not read yet, or a model
// beyond the size limits below.
class ModelDataError : public ModelError {
public:
    using ModelError::ModelError;
};

// ---------------------------------------------------------------------------------------------------------
// The model store's records. Field order and types are those of the format; a new record is all zeros.

struct MaterialInfo {
    int32_t Version;        // the digit after "MATERIAL"; decides which optional numbers the line carries
    int32_t Number;         // the material's own number; its texture goes into TextureSlots[Number]
    int32_t TextureNumber;  // texture file is TextureFolder + TextureNumber + ".jpg"
    float Ambient[4];       // red, green, blue, alpha (alpha 1.0 or the opacity)
    float Diffuse[4];       // as Ambient
    float Specular[4];      // as Ambient
    double Alpha;           // opacity; only exactly 1.0 is opaque
    float Emission[4];      // red = green = blue; alpha 1.0
    float Shininess;        // specular exponent as written
    double Spare15;         // number 15 of the line; unused
    int32_t Spare16;        // number 16 of the line; unused
    int32_t TwoSided;       // exactly 1 turns on two-sided lighting
    int32_t Spare18[3];     // numbers 18 to 20; unused
    int32_t SphereMap;      // non-zero: sphere-mapped texture coordinates in the transparent pass
    int32_t Spare22[2];     // numbers 22 and 23 (or 24 and 25); unused
};

struct PointInfo {
    int32_t X;  // file units; drawn at (-X*s, Y*s, Z*s)
    int32_t Y;
    int32_t Z;
};

struct FaceInfo {
    float Normal[3];    // unit normal in the mirrored drawing space; zero for a degenerate triangle
    int32_t Material;   // index into Materials when in range, otherwise a texture number
    int32_t Vertex[3];  // indices into Vertices, in drawing order
    int32_t Kind;       // decides which optional numbers follow in the line
    int32_t KindValue;  // the number after Kind when present; unused
    double UV[6];       // u0, v0, u1, v1, u2, v2; every v stored negated
    double UV2[6];      // second set, Kind -137 only, as written; unused
};

constexpr int kTextureSlotCount = 1501;

// Limits on what one file may make the store hold. Far above any real model; a file beyond them fails with a
// ModelDataError instead of exhausting memory.
constexpr size_t kMaxModelFileBytes = size_t(1) << 30;   // a ".bod" file, or a package's unpacked text
constexpr size_t kMaxVertices = size_t(8) << 20;         // 8,388,608
constexpr size_t kMaxFaces = size_t(8) << 20;            // 8,388,608
constexpr size_t kMaxMaterials = size_t(1) << 16;        // 65,536
constexpr int kMaxTextureSide = 16384;                   // pixels, each side of a texture picture
constexpr uint64_t kMaxTexturePixels = uint64_t(1) << 26; // 67,108,864 pixels (256 MiB as RGBA)

struct ModelStore;
// Loads one texture file into TextureSlots[slot]. The GL loader is LoadTexture; tests and fuzzers may
// install another or none.
using TextureLoaderFn = void (*)(ModelStore& store, const std::string& fileName, int32_t slot);

struct ModelStore {
    std::vector<MaterialInfo> Materials;
    std::vector<PointInfo> Vertices;
    std::vector<FaceInfo> Faces;
    int32_t FaceCount = 0;      // triangles that BuildModelList compiles
    int32_t MaterialCount = 0;  // set by BuildModelList from Materials
    std::vector<int32_t> TextureIds;  // texture numbers named by triangles, each once, in first-seen order
    std::string TextureFolder;        // ends with "/"; prefix of texture file names
    uint32_t TextureSlots[kTextureSlotCount] = {};  // GL texture names; 0 before the first load
    // The names display list 1 was compiled with. A load that raises leaves that list in place after deleting
    // these names, and drawing it binds them again as new, empty texture objects; the next load deletes them.
    uint32_t ListTextureSlots[kTextureSlotCount] = {};
    int32_t MaxAbsX = 0, MaxAbsY = 0, MaxAbsZ = 0;
    int32_t ModelExtent = 0;

    // Parser state, reset by every load (HeaderValue is not).
    int32_t VertexSection = 0;
    int32_t TriangleSection = 0;
    int32_t EndState = 0;
    int32_t HeaderValue = 0;

    TextureLoaderFn TextureLoader = nullptr;
    // Index over TextureIds so that a model with a million triangles does not search the list per triangle.
    std::unordered_set<int32_t> TextureIdSet;
    // Reused by the parser for the normalised copy of each line: no allocation per line.
    std::string LineBuffer;
};

// The program-wide model, the one the viewer shows. Its TextureLoader is LoadTexture.
extern ModelStore Model;

// ---------------------------------------------------------------------------------------------------------
// BOD line parser.

// Rewrites a line in place: upper-case ASCII, cut at the first "/", drop blanks and tabs, "." becomes ",".
void NormalizeBODLine(std::string& line);
// Returns the text before the first ";" and removes it and the ";" from the line; "" when no ";" is left.
std::string NextBODField(std::string& line);
// Reads one line (without its line break) into the store.
void ParseBODLine(ModelStore& store, std::string_view line);
inline void ParseBODLine(std::string_view line) { ParseBODLine(Model, line); }

// The unit normal of a triangle in the mirrored drawing space, the opposite of (P0 - P1) x (P1 - P2) with
// Pi = (-X, Y, Z). Single precision throughout, so that the stored normals, and the lighting drawn with them,
// are the same bits on every machine. The zero vector for a degenerate triangle.
void FaceNormal(const PointInfo& p0, const PointInfo& p1, const PointInfo& p2, float normal[3]);

// Conversions of one field, raising ConversionError with the format's texts.
int32_t BODStrToInt(std::string_view field);
double BODStrToFloat(std::string_view field);

// ---------------------------------------------------------------------------------------------------------
// Model file loading.

// Empties the arrays and the parser state for a new load; MaxAbs* become 1. Keeps TextureSlots,
// TextureFolder, HeaderValue, ModelExtent and the loader hook.
void ResetModel(ModelStore& store);
// Splits text into lines (CR LF, lone CR, lone LF; a NUL ends the text) and hands them to the parser until
// the model ends. Returns false, having parsed the lines before it, when a line holds "VER". Needs no GL.
bool ParseBODText(ModelStore& store, std::string_view text);
// Unpacks a PBD package held in memory into text. False for every damaged package.
bool UnpackPBDBuffer(std::string_view package, std::string& unpackedText);
// Reads and unpacks a package file. Raises FileOpenError when the file cannot be read.
bool UnpackPBD(const std::string& fileName, std::string& unpackedText);
// Loads a ".bod" or ".pbd" file into the store and compiles display list 1. False for a package that does not
// unpack or a file with a version line; every other failure raises a ModelError. Needs a current GL context.
bool LoadBOD(ModelStore& store, const std::string& fileName, const std::string& textureFolder);
inline bool LoadBOD(const std::string& fileName, const std::string& textureFolder) {
    return LoadBOD(Model, fileName, textureFolder);
}

// ---------------------------------------------------------------------------------------------------------
// Textures, display list, built-in model. All need a current GL context.

// A decoded texture picture as OpenGL takes it: RGBA, 4 bytes a pixel, the picture's bottom row first.
struct TexturePicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
};
// Decodes JPEG bytes at full size. Raises TextureError (naming fileName) for anything that is not a
// decodable JPEG within the size limits. Needs no GL.
TexturePicture DecodeTexturePicture(std::string_view jpegBytes, const std::string& fileName);
// Loads a JPEG file (or the grey pixel for a missing file) into TextureSlots[slot]. A slot outside
// 0..1500 loads nothing. Raises TextureError for a file that is present but cannot be decoded.
void LoadTexture(ModelStore& store, const std::string& fileName, int32_t slot);
// Compiles the store into display list 1.
void BuildModelList(ModelStore& store);
inline void BuildModelList() { BuildModelList(Model); }
// Fills the store with the built-in model and compiles it.
void LoadDefaultModel(ModelStore& store);
inline void LoadDefaultModel() { LoadDefaultModel(Model); }

constexpr unsigned kModelList = 1;  // the display list that holds the model
