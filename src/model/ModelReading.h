// Reading a model file without GL, on any thread: the limits of a load, the BOD line parser and the text
// stream that feeds it, the package reader, texture decoding, and ReadModelFile, which does all of it for one
// file into a ModelFile.
#pragma once

#include "ModelRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlan {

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
// A file is read, and a package unpacked, in pieces of this size, each parsed as it comes (by two threads in a
// long triangle section) before the next: the most of the text that a load holds, apart from a line that runs
// across pieces.
constexpr size_t kReadPieceBytes = size_t(1) << 20;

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
    // expectedBytes, when known, sizes the store's arrays once each for a large text.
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
    void SizeArrays();
    void ParseFinal();

    ModelStore& store_;
    uint64_t expectedBytes_;
    std::string buffer_;
    size_t used_ = 0;
    uint64_t parsedBytes_ = 0;    // of the text, in whole lines
    bool reserved_ = false;       // the triangles were sized
    bool verticesSized_ = false;  // the vertices were sized
    bool sampling_ = false;       // every line since sampleBytes_ was in a triangle section
    size_t sampleFaces_ = 0;
    uint64_t sampleBytes_ = 0;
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
    // Sets the store's hook to ask `watch` about each texture first, then DecodeTexture (an empty watch:
    // DecodeTexture alone). The hook points at this ModelFile: set it where the file stays for the read.
    void DecodeTexturesAfter(TextureHook watch);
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

// Model files by name, as the loader, the window's list and its drops tell them: by the extension of the name part
// (after the last "/"), ASCII letters in any case; a "." in a folder name is no extension.
// A ".pbd" name is a package, unpacked before it is parsed; ReadModelFile reads any other name as text.
bool IsPackageFileName(std::string_view fileName);
// A ".bod" or ".pbd" name: what a folder of models lists and a drop loads.
bool IsModelFileName(std::string_view fileName);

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

}  // namespace vorlan
