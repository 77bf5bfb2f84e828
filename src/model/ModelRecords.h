// The model library's records and errors: what a load fills (the store) and what it raises. No functions, no
// GL: every other header of the library builds on this one.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorlan {

// ---------------------------------------------------------------------------------------------------------
// Errors. Every failure of a load that is not a plain "false" is one of these; the text is what the user sees.

class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The 1-based number of the model text's line that raised the error; 0 when it came from no line (a file
    // that cannot be opened, a texture that a triangle names). The text itself never carries it.
    int64_t LineNumber() const { return lineNumber_; }
    void SetLineNumber(int64_t line) { lineNumber_ = line; }

private:
    int64_t lineNumber_ = 0;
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

// A line longer than kMaxLineBytes: no model has one, and a reader must not hold it.
class LineTooLongError : public ModelDataError {
public:
    LineTooLongError(const std::string& what, int64_t lineNumber) : ModelDataError(what) { SetLineNumber(lineNumber); }
};

// A read stopped because its caller asked it to (ReadControl::Cancel): not a fault of the file, and no box.
class LoadCancelled : public std::runtime_error {
public:
    LoadCancelled() : std::runtime_error("The load was cancelled") {}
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
    float UV[6];        // u0, v0, u1, v1, u2, v2 in the single precision that GL draws; every v stored negated
};
// Every triangle of a large model is one of these: kept within a cache line, so that a million triangles are
// 60 MB and not twice that.
static_assert(sizeof(FaceInfo) <= 64);

// The second set of texture coordinates that only a triangle of Kind -137 carries, kept beside the triangles
// so that the others pay nothing for it.
struct SecondUVInfo {
    uint32_t Face;  // index into Faces
    double UV[6];   // as written; unused
};

constexpr int kTextureSlotCount = 1501;

// What a load reads from a model file: the records, the counts, the texture numbers, the extents. Tests compare
// these fields only.
struct ModelData {
    std::vector<MaterialInfo> Materials;
    std::vector<PointInfo> Vertices;
    std::vector<FaceInfo> Faces;
    std::vector<SecondUVInfo> SecondUVs;  // in the order of their triangles
    int32_t FaceCount = 0;                // triangles that BuildModelList compiles
    int32_t MaterialCount = 0;            // set by BuildModelList from Materials
    std::vector<int32_t> TextureIds;      // texture numbers named by triangles, each once, in first-seen order
    std::string TextureFolder;            // ends with "/"; prefix of texture file names
    int32_t MaxAbsX = 0, MaxAbsY = 0, MaxAbsZ = 0;
    int32_t ModelExtent = 0;
};

// The second texture coordinates of triangle `face`, or null when it has none.
const double* SecondUVOf(const ModelData& model, size_t face);

// Asked for every texture a model names: the file name (TextureFolder + number + ".jpg") and the slot it goes
// into. Captures whatever context it needs (the ModelFile it decodes into, a list it records to); an empty hook
// loads no textures. The library's one hook type: the parser's, a read's and an owner's.
using TextureHook = std::function<void(const std::string& fileName, int32_t slot)>;

// The parser's scratch state, reset by every load (HeaderValue and the hook are not).
struct ParserState {
    int32_t VertexSection = 0;
    int32_t TriangleSection = 0;
    int32_t EndState = 0;
    int32_t HeaderValue = 0;
    int64_t LineNumber = 0;  // lines handed to the parser since the reset; names the line of an error
    TextureHook TextureLoader;
    // Index over TextureIds so that a model with a million triangles does not search the list per triangle.
    std::unordered_set<int32_t> TextureIdSet;
    // Reused by the parser for the normalised copy of each line: no allocation per line.
    std::string LineBuffer;
    // Called before a vertex line makes Vertices grow beyond its room, while a piece of text is parsed ahead
    // on another thread that reads the vertices: it waits for that thread, whose work is then dropped.
    std::function<void()> BeforeVerticesMove;
    // The triangles parsed ahead on the other thread, kept from piece to piece so that their room is not
    // faulted in afresh for every piece.
    std::vector<FaceInfo> SideFaces;
};

struct ModelStore : ModelData {
    ParserState Parser;
};

}  // namespace vorlan
