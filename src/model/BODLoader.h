// The model library: the model store, the BOD text parser, the PBD package reader, the JPEG texture
// loader, the display-list builder, the built-in model, model file loading, and LoadedModel, the owner of one
// loaded model and its GL objects in one GL context.
//
// Reading a model (the parser, the package reader, JPEG decoding) needs no GL context and may run on any
// thread; the parser reaches textures only through the hook in its ParserState. Uploading textures and
// compiling the display list run on the thread whose context is current (the viewer's GUI thread, or the
// headless context of the command-line tool and the tests).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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
    using ModelDataError::ModelDataError;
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

// Limits on what one file may make the store hold. Far above any real model; a file beyond them fails with a
// ModelDataError instead of exhausting memory.
constexpr size_t kMaxModelFileBytes = size_t(1) << 30;        // a ".bod" file, or a package's unpacked text
constexpr size_t kMaxVertices = size_t(8) << 20;              // 8,388,608
constexpr size_t kMaxFaces = size_t(8) << 20;                 // 8,388,608
constexpr size_t kMaxMaterials = size_t(1) << 16;             // 65,536
constexpr int kMaxTextureSide = 16384;                        // pixels, each side of a texture picture
constexpr uint64_t kMaxTexturePixels = uint64_t(1) << 26;     // 67,108,864 pixels (256 MiB as RGBA)
constexpr uint64_t kMaxLoadTextureBytes = uint64_t(1) << 30;  // texture bytes of one load, decoded and in GL
constexpr int kMaxTextureScans = 64;                          // scans of a progressive texture picture
// A line of a model text, its break not counted. The longest line a model can mean (a material with its 25
// numbers, or a triangle with 18, blanks and a comment included) is a few hundred bytes; a longer one is
// refused before anything else is looked at in it, so that a reader never has to hold more of it than this.
constexpr size_t kMaxLineBytes = size_t(1) << 20;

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
// into. Captures whatever context it needs; an empty hook loads no textures.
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
};

struct ModelStore : ModelData {
    ParserState Parser;
};

// ---------------------------------------------------------------------------------------------------------
// BOD line parser.

// Rewrites a line in place: upper-case ASCII, cut at the first "/", drop blanks and tabs, "." becomes ",".
void NormalizeBODLine(std::string& line);
// Returns the text before the first ";" and removes it and the ";" from the line; "" when no ";" is left.
std::string NextBODField(std::string& line);
// Reads one line (without its line break) into the store. A line longer than kMaxLineBytes raises
// LineTooLongError.
void ParseBODLine(ModelStore& store, std::string_view line);
// The error of a line longer than kMaxLineBytes, carrying the line's number.
[[noreturn]] void ThrowLineTooLong(int64_t lineNumber);

// The unit normal of a triangle in the mirrored drawing space, the opposite of (P0 - P1) x (P1 - P2) with
// Pi = (-X, Y, Z). Single precision throughout, so that the stored normals, and the lighting drawn with them,
// are the same bits on every machine. The zero vector for a degenerate triangle.
void FaceNormal(const PointInfo& p0, const PointInfo& p1, const PointInfo& p2, float normal[3]);

// Conversions of one field, raising ConversionError with the format's texts.
int32_t BODStrToInt(std::string_view field);
double BODStrToFloat(std::string_view field);

// ---------------------------------------------------------------------------------------------------------
// Model file loading.

// Empties the arrays and the parser state for a new load; MaxAbs* become 1. Keeps TextureFolder, HeaderValue,
// ModelExtent and the loader hook.
void ResetModel(ModelStore& store);
// Splits text into lines (CR LF, lone CR, lone LF; a NUL ends the text) and hands them to the parser until
// the model ends. A line longer than kMaxLineBytes raises ModelDataError, whatever it holds. Returns false,
// having parsed the lines before it, when a line holds "VER". Needs no GL.
bool ParseBODText(ModelStore& store, std::string_view text);
// A model text handed to the parser in pieces as it is read or unpacked, with the lines, results, errors and
// line numbers that ParseBODText gives the whole text. Holds only the latest piece and the line running
// across its end, never the whole text.
class BODTextStream {
public:
    // expectedBytes, when known, sizes the store's arrays once for a large text.
    explicit BODTextStream(ModelStore& store, uint64_t expectedBytes = 0);
    BODTextStream(const BODTextStream&) = delete;
    BODTextStream& operator=(const BODTextStream&) = delete;
    // Room for at least `bytes` more bytes of text: write them there, then Commit.
    char* Room(size_t bytes);
    // Parses the lines that the `bytes` just written complete. False once the text needs nothing more (the
    // model ended, a NUL ended the text, or a version line refused it); later pieces are then ignored.
    bool Commit(size_t bytes);
    // Room, a copy and Commit.
    bool Append(std::string_view bytes);
    // The end of the text: parses its last line and frees the buffer. False when a version line refused it.
    bool Finish();

private:
    void CountForReserve(size_t pieceStart, size_t pieceBytes, bool last);
    void ParseFinal();

    ModelStore& store_;
    uint64_t expectedBytes_;
    std::string buffer_;
    size_t used_ = 0;
    bool reserved_ = false;
    uint64_t seenBytes_ = 0;
    size_t seenNewlines_ = 0;
    size_t seenReturns_ = 0;
    bool done_ = false;
    bool refused_ = false;
};

// Where an unpacked package's text goes as it comes out, for UnpackPBDFile.
class PackageTextSink {
public:
    virtual ~PackageTextSink() = default;
    // A new try at the text, with the length the package claims; text of an earlier try is to be dropped.
    virtual void Begin(uint64_t claimedLength) = 0;
    // Room for up to `bytes` (at least 1) of text; returns the room and may lower `bytes`.
    virtual char* Room(size_t& bytes) = 0;
    // `bytes` of text were written into the last room.
    virtual void Commit(size_t bytes) = 0;
};
// Reads a package file in pieces and unpacks it into the sink as the text comes out; neither the package nor
// its text is ever held whole. False for a damaged package (the sink may have seen part of a text, and Begin
// again for the next key); raises FileOpenError when the file cannot be read.
bool UnpackPBDFile(const std::string& fileName, PackageTextSink& sink);
// Unpacks a PBD package held in memory into text. False for every damaged package.
bool UnpackPBDBuffer(std::string_view package, std::string& unpackedText);
// Reads and unpacks a package file. Raises FileOpenError when the file cannot be read.
bool UnpackPBD(const std::string& fileName, std::string& unpackedText);

// ---------------------------------------------------------------------------------------------------------
// Textures.

// A decoded texture picture as OpenGL takes it: RGBA, 4 bytes a pixel, the picture's bottom row first.
struct TexturePicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
};
// How a texture is decoded.
struct TextureDecodeOptions {
    // 0: full size. Otherwise the picture is decoded at the smallest of the decoder's reduced scales (1/8 to
    // 7/8) that keeps its longer side at least this many pixels, or at full size when none does.
    int ScaleToSide = 0;
    // The picture is refused, before it is decoded, when its decoded bytes (RGBA) would pass this; with
    // CountUpload, when its decoded bytes and its copy in GL together would.
    uint64_t MaxBytes = kMaxTexturePixels * 4;
    bool CountUpload = false;
};
// What GL keeps of a picture of this size once uploaded: the rescaled power-of-two picture that GLU builds
// the mipmaps from, RGBA, and its mipmaps (a third more).
uint64_t UploadedTextureBytes(int width, int height);
// Decodes JPEG bytes (baseline or progressive; grey, YCbCr, RGB, CMYK or YCCK). Raises TextureError (naming
// fileName) for anything that is not a decodable JPEG within the size limits, saying what is wrong with the
// file, with the decoder's own words as a detail. Needs no GL.
TexturePicture DecodeTexturePicture(std::string_view jpegBytes, const std::string& fileName,
                                    const TextureDecodeOptions& options = {});
// A texture file's bytes, read as the loader reads them; raises TextureError with the loader's texts.
std::string ReadTextureFile(const std::string& fileName);
// Reads and decodes a texture file; a name that names no file gives the 1x1 grey picture of a missing texture.
// Raises TextureError for a file that is present but cannot be decoded. Needs no GL.
TexturePicture ReadTexturePicture(const std::string& fileName, const TextureDecodeOptions& options = {});
// Uploads a picture with its mipmaps into the texture object `name` and sets the texture state that every
// texture load leaves (sphere-map generation mode, modulation). Returns GLU's error code, 0 when the mipmaps
// were built (GL's own errors are left for glGetError). Needs a current GL context.
[[nodiscard]] int UploadTexture(uint32_t name, const TexturePicture& picture);

// The 1501 texture names of one model in one GL context, generated and deleted together (slots that show the
// same picture may hold the same name). Deleting needs the context that made them current; the owner sees to
// that.
class TextureNames {
public:
    TextureNames() = default;
    TextureNames(const TextureNames&) = delete;
    TextureNames& operator=(const TextureNames&) = delete;
    // Deletes the names held (if any) and generates a new set.
    void Regenerate();
    // Deletes the names held; every slot then reads 0 (no texture).
    void Release();
    // Puts a name of the caller's into a slot; it is deleted with the others.
    void Set(int64_t slot, uint32_t name) {
        if (slot >= 0 && slot < kTextureSlotCount) names_[static_cast<size_t>(slot)] = name;
    }
    void Swap(TextureNames& other) { names_.swap(other.names_); }
    // Forgets the names without a GL call, for a context that is already gone.
    void Abandon() { names_.fill(0); }
    // The name of a slot; 0 for a slot outside 0..1500 or before the first Regenerate.
    uint32_t operator[](int64_t slot) const {
        return slot >= 0 && slot < kTextureSlotCount ? names_[static_cast<size_t>(slot)] : 0;
    }
    bool Empty() const;

private:
    std::array<uint32_t, kTextureSlotCount> names_{};
};

// ---------------------------------------------------------------------------------------------------------
// Reading a model file without GL.

// A model file as read, before anything goes to GL: the store, and the texture pictures in the order the load
// asked for them (a later picture for the same slot replaces an earlier one, as uploading them in turn would).
// Each texture file is decoded once per load, whatever the number of slots that name it, and the pictures of
// one load together stay within TextureBudget bytes. A ModelFile serves one read.
struct ModelFile {
    ModelStore Store;
    struct SlotPicture {
        int32_t Slot;
        std::shared_ptr<const TexturePicture> Picture;
    };
    std::vector<SlotPicture> Textures;
    // Bytes that the textures of this load may take together, the decoded pictures and what GL keeps of
    // them (UploadedTextureBytes) both counted; a picture that would pass it fails the load with a
    // TextureError.
    uint64_t TextureBudget = kMaxLoadTextureBytes;
    // How pictures are decoded: a thumbnail asks for smaller ones.
    TextureDecodeOptions Decode;

    // The hook that ReadModelFile installs when the store has none: decodes the file into Textures. A slot
    // outside 0..1500 loads nothing, so such a file is not even read.
    void DecodeTexture(const std::string& fileName, int32_t slot);
    // Drops the pictures asked for from position `count` on, and the decoded pictures only they used.
    void DropTexturesFrom(size_t count);
    // Bytes counted against TextureBudget so far: the decoded pictures and their copies in GL.
    uint64_t DecodedBytes() const { return decodedBytes_; }

private:
    std::unordered_map<std::string, std::shared_ptr<const TexturePicture>> decoded_;
    uint64_t decodedBytes_ = 0;
};

// What the caller of a read may watch and stop. Both are used from the reading thread.
struct ReadControl {
    // Bytes of the model file read (or of a package's text unpacked) so far, of the total expected.
    std::function<void(uint64_t done, uint64_t total)> Progress;
    // Set from any thread: the read stops at its next check and raises LoadCancelled.
    const std::atomic<bool>* Cancel = nullptr;
    // Raises LoadCancelled when asked to stop.
    void CheckCancel() const {
        if (Cancel && Cancel->load(std::memory_order_relaxed)) throw LoadCancelled();
    }
};

enum class ReadOutcome {
    Read,         // the whole model
    BadPackage,   // a package that does not unpack: file.Store emptied, no texture decoded
    VersionLine,  // a file with a version line: the lines before it read
};
// Reads a ".bod" or ".pbd" file into file.Store, with the texture pictures it names, and works out FaceCount and
// ModelExtent. The file is read (or unpacked) and parsed in pieces of 1 MiB, each reported to Progress and
// followed by a cancel check; the whole text is never held. Every failure but the two refusals raises a
// ModelError, leaving what was read so far in file.Store (a package's material textures are asked for only
// once the whole package has unpacked); running out of memory empties the store and raises ModelDataError
// "Not enough memory to load the model ...". Uses the store's texture hook when it has one, else
// ModelFile::DecodeTexture. Needs no GL.
ReadOutcome ReadModelFile(ModelFile& file, const std::string& fileName, const std::string& textureFolder,
                          const ReadControl& control = {});

// ---------------------------------------------------------------------------------------------------------
// Display list, built-in model.

// The GL calls that set one material's state as the list compiles them: `material` null for a triangle whose
// index names no material (the fallback grey); sphere-map generation is switched only in the transparent pass.
void SetMaterialState(const MaterialInfo* material, bool transparentPass);
// The drawn coordinate of a file coordinate: the exact product with the scale, rounded once to float.
float DrawnCoordinate(int64_t coordinate, float scale);
// Compiles the store into display list `list`, binding the texture of each triangle's slot from `textures`
// where it differs from the last one bound, with one glBegin/glEnd block per run of triangles between changes.
// Sets MaterialCount. Needs a current GL context.
void CompileModelList(ModelStore& store, const TextureNames& textures, uint32_t list);
// The store drawn from vertex arrays with the state changes and the pixels of its display list, for a picture
// drawn once or twice, where compiling a list would cost more than the drawing. Holds the drawn position of each
// vertex; the triangles go to GL in runs through a staging array of fixed size. Draw needs a current context.
class ModelArrays {
public:
    explicit ModelArrays(const ModelStore& store);
    // What calling the store's list would draw, leaving the same state behind.
    void Draw(const ModelStore& store, const TextureNames& textures) const;

private:
    std::vector<std::array<float, 3>> drawn_;
    mutable std::vector<float> staging_;  // corners of one run on their way to GL
};
// Fills the store with the built-in model (no GL).
void FillDefaultModel(ModelStore& store);

// ---------------------------------------------------------------------------------------------------------
// The owner of one loaded model in one GL context: its store, its 1501 texture names and its display list.
// The window's drawing area, the headless renderer and each test hold their own, so two contexts never share
// or free each other's names. Every member that calls GL needs the owner's context current; the destructor
// makes it current through the function given at construction (without one, the caller must have made it
// current, or called ReleaseGL or AbandonGL first).
class LoadedModel {
public:
    LoadedModel() = default;
    explicit LoadedModel(std::function<bool()> makeCurrent) : makeCurrent_(std::move(makeCurrent)) {}
    ~LoadedModel();
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;

    // Loads a ".bod" or ".pbd" file and compiles its display list. False for a package that does not unpack
    // (nothing changes) or a file with a version line (the model is emptied: the view shows nothing); every
    // other failure, GL's own included, raises a ModelError and leaves the previous model, its textures and its
    // list as they were; what the failed load took is freed before this returns.
    bool LoadBOD(const std::string& fileName, const std::string& textureFolder);
    // Puts a model read by ReadModelFile in place: uploads its textures into new names and compiles a new list,
    // then deletes the old ones. A GL error after an upload or after the list (GL_OUT_OF_MEMORY, as a rule)
    // raises a ModelError and deletes the new objects: the owner stays as it was.
    void Install(ModelFile&& file);
    // After a read refused for its version line: keeps what was read and its textures, with an empty list.
    void InstallRefused(ModelFile&& file);
    // Fills the store with the built-in model and compiles it; the texture names stay as they are (none in a
    // window that has loaded no file yet).
    void LoadDefaultModel();
    // Recompiles the list from the store. A GL error empties the list and raises a ModelError.
    void BuildModelList();
    // Loads one texture file into a slot now (a slot outside 0..1500 loads nothing). Generates the names on
    // first use.
    void LoadTexture(const std::string& fileName, int32_t slot);

    // Replaces ModelFile::DecodeTexture for this owner's loads: gets the file being read, the texture file's
    // name and the slot. The tool records the requests with it, the thumbnailer makes damaged pictures grey.
    using FileTextureHook = std::function<void(ModelFile& file, const std::string& fileName, int32_t slot)>;
    void SetTextureHook(FileTextureHook hook) { textureHook_ = std::move(hook); }
    const FileTextureHook& TextureHook() const { return textureHook_; }

    // From the next install on, draws the store from vertex arrays instead of compiling a display list (Draw
    // then draws them, and ModelList stays 0): for a picture drawn once, where the compile is most of the cost.
    void SetDrawFromArrays(bool arrays) { drawFromArrays_ = arrays; }
    // Draws the model as installed: calls the list, or draws the arrays.
    void Draw() const;

    // The display list that holds the model; 0 before anything was compiled.
    uint32_t ModelList() const { return list_; }
    ModelStore& Store() { return store_; }
    const ModelStore& Store() const { return store_; }
    const TextureNames& Textures() const { return textures_; }
    TextureNames& Textures() { return textures_; }

    // Deletes the list and the texture names (context current).
    void ReleaseGL();
    // Forgets the GL objects without a GL call: their context is gone, and they went with it.
    void AbandonGL();

private:
    void EnsureList();
    // Uploads the file's textures into new names, compiles its list (or an empty one) and takes its store.
    void TakeFile(ModelFile&& file, bool compile);

    std::function<bool()> makeCurrent_;
    FileTextureHook textureHook_;
    ModelStore store_;
    TextureNames textures_;
    uint32_t list_ = 0;
    bool drawFromArrays_ = false;
    std::unique_ptr<ModelArrays> arrays_;  // when drawn from arrays and a model was installed whole
};

}  // namespace vorlan
