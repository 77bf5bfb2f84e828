// Putting a model into a GL context: texture names and uploads, the display-list builder, the built-in model, and
// LoadedModel, the owner of one loaded model and its GL objects in one context. Every function here that calls GL
// needs that context current.
#pragma once

#include "ModelOverview.h"
#include "ModelReading.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vorlan {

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
// Display list, built-in model.

// The GL calls that set one material's state as the list compiles them: `material` null for a triangle whose
// index names no material (the fallback grey); sphere-map generation is switched only in the transparent pass.
void SetMaterialState(const MaterialInfo* material, bool transparentPass);
// The drawn coordinate of a file coordinate: the exact product with the scale, rounded once to float.
float DrawnCoordinate(int64_t coordinate, float scale);
// The drawn position of a vertex: X mirrored, then each coordinate as DrawnCoordinate gives it.
std::array<float, 3> DrawnPosition(const PointInfo& vertex, float scale);
// Compiles the store into display list `list`, binding the texture of each triangle's slot from `textures`
// where it differs from the last one bound, with one glBegin/glEnd block per run of triangles between changes.
// Sets MaterialCount. Needs a current GL context.
void CompileModelList(ModelStore& store, const TextureNames& textures, uint32_t list);
// The store drawn from vertex arrays with the state changes and the pixels of its display list, for a picture
// drawn once or twice, where compiling a list would cost more than the drawing. Holds nothing of the model: the
// triangles go to GL in runs through a staging array of fixed size, each corner's drawn position worked out as
// it is staged. Draw needs a current context.
class ModelArrays {
public:
    ModelArrays();
    // What calling the store's list would draw, leaving the same state behind.
    void Draw(const ModelStore& store, const TextureNames& textures) const;

private:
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

    // Loads a ".bod" or ".pbd" file on this thread: ReadModelFile, then Install. False for a package that does
    // not unpack (nothing changes) or a file with a version line (the model is emptied: the view shows
    // nothing); every other failure, GL's own included, raises a ModelError and leaves the previous model, its
    // textures and its list as they were; what the failed load took is freed before this returns.
    bool LoadBOD(const std::string& fileName, const std::string& textureFolder);
    // Readies a file for a read into this owner: the header value that every load of an owner carries over, and
    // the owner's texture watch (DecodeTexturesAfter). The hook points at `file`.
    void PrepareRead(ModelFile& file) const;
    // Puts a model read by ReadModelFile in place as the read's outcome says. Read: uploads its textures into
    // new names and compiles a new list, then deletes the old ones; true. VersionLine: keeps what was read and
    // its textures, with an empty list; false. BadPackage: changes nothing; false. A GL error after an upload or
    // after the list (GL_OUT_OF_MEMORY, as a rule) raises a ModelError and deletes the new objects: the owner
    // stays as it was.
    bool Install(ModelFile&& file, ReadOutcome outcome);
    // Fills the store with the built-in model and compiles it; the texture names stay as they are (none in a
    // window that has loaded no file yet).
    void LoadDefaultModel();
    // Recompiles the list from the store. A GL error empties the list and raises a ModelError.
    void BuildModelList();
    // Loads one texture file into a slot now (a slot outside 0..1500 loads nothing). Generates the names on
    // first use.
    void LoadTexture(const std::string& fileName, int32_t slot);

    // Asked about each texture of this owner's loads before it is decoded, on the reading thread (tests hold a
    // read there); PrepareRead passes it on.
    void SetTextureWatch(TextureHook watch) { textureWatch_ = std::move(watch); }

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
    // The drawn box and the reduced picture of the model in the list, made with it (empty with an empty list, and
    // when the model is drawn from arrays: the one-picture commands that do so never drag it).
    const ModelOverview& Overview() const { return overview_; }

    // Deletes the list and the texture names (context current).
    void ReleaseGL();
    // Forgets the GL objects without a GL call: their context is gone, and they went with it.
    void AbandonGL();

private:
    void EnsureList();
    // Uploads the file's textures into new names, compiles its list (or an empty one) and takes its store.
    void TakeFile(ModelFile&& file, bool compile);

    std::function<bool()> makeCurrent_;
    TextureHook textureWatch_;
    ModelStore store_;
    TextureNames textures_;
    uint32_t list_ = 0;
    bool drawFromArrays_ = false;
    std::unique_ptr<ModelArrays> arrays_;  // when drawn from arrays and a model was installed whole
    ModelOverview overview_;
};

}  // namespace vorlan
