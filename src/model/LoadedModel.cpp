// The owner of one loaded model in one GL context: the store, the texture names and the display list.
#include "LoadedModel.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>

namespace vorlan {

void TextureNames::Regenerate() {
    Release();
    glGenTextures(kTextureSlotCount, names_.data());
}

void TextureNames::Release() {
    if (Empty()) return;
    glDeleteTextures(kTextureSlotCount, names_.data());
    names_.fill(0);
}

bool TextureNames::Empty() const {
    for (uint32_t name : names_)
        if (name != 0) return false;
    return true;
}

LoadedModel::~LoadedModel() {
    if (list_ == 0 && textures_.Empty()) return;
    if (makeCurrent_ && !makeCurrent_()) {
        // The context is gone, and its objects with it.
        AbandonGL();
        return;
    }
    ReleaseGL();
}

void LoadedModel::ReleaseGL() {
    if (list_ != 0) glDeleteLists(list_, 1);
    list_ = 0;
    textures_.Release();
}

void LoadedModel::AbandonGL() {
    list_ = 0;
    textures_.Abandon();
}

void LoadedModel::EnsureList() {
    // A list name of its own, so that two owners in one context (a load that replaces the model shown) never
    // compile into each other's list.
    if (list_ == 0) list_ = glGenLists(1);
}

bool LoadedModel::LoadBOD(const std::string& fileName, const std::string& textureFolder) {
    ModelFile file;
    PrepareRead(file);
    const ReadOutcome outcome = ReadModelFile(file, fileName, textureFolder);
    return Install(std::move(file), outcome);
}

void LoadedModel::PrepareRead(ModelFile& file) const {
    file.Store.Parser.HeaderValue = store_.Parser.HeaderValue;
    file.DecodeTexturesAfter(textureWatch_);
}

namespace {

// Errors left by earlier calls must not be taken for ours. A context without errors returns GL_NO_ERROR at
// once; the bound keeps a lost context (which may report GL_CONTEXT_LOST for ever) from hanging here.
void ClearGLErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

std::string GLErrorText(GLenum error) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(error));
    return error == GL_OUT_OF_MEMORY ? "not enough graphics memory (GL error " + std::string(hex) + ")"
                                     : "GL error " + std::string(hex);
}

// After an upload: GLU's error, then GL's.
void CheckUpload(int gluError, const std::string& what) {
    const GLenum error = glGetError();
    if (gluError == GLU_OUT_OF_MEMORY) throw TextureError(what + ": not enough memory for its mipmaps");
    if (gluError != 0) {
        const GLubyte* text = gluErrorString(static_cast<GLenum>(gluError));
        throw TextureError(what + ": " +
                           (text ? reinterpret_cast<const char*>(text) : "GLU error " + std::to_string(gluError)));
    }
    if (error != GL_NO_ERROR) throw TextureError(what + ": " + GLErrorText(error));
}

// GL objects made for a load, deleted unless the load takes them.
struct PendingObjects {
    TextureNames textures;
    uint32_t list = 0;
    ~PendingObjects() {
        if (list != 0) glDeleteLists(list, 1);
        textures.Release();
    }
};

}  // namespace

void LoadedModel::TakeFile(ModelFile&& file, bool compile) {
    // Everything goes into new GL objects first, and the old ones go only once the new ones are whole: a
    // failure inside GL (memory, as a rule) leaves the owner as it was.
    ClearGLErrors();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    PendingObjects pending;
    pending.textures.Regenerate();
    // A slot loaded twice ends with its last picture; the earlier uploads would only be replaced.
    std::unordered_map<int32_t, size_t> lastForSlot;
    for (size_t i = 0; i < file.Textures.size(); ++i) lastForSlot[file.Textures[i].Slot] = i;
    // Slots that show one picture (one file named by many materials) share one texture object: the picture is
    // uploaded once, not once a slot.
    std::unordered_map<const TexturePicture*, uint32_t> uploaded;
    for (size_t i = 0; i < file.Textures.size(); ++i) {
        const ModelFile::SlotPicture& texture = file.Textures[i];
        if (lastForSlot[texture.Slot] != i) continue;
        const auto [shared, first] = uploaded.emplace(texture.Picture.get(), 0);
        if (!first) {
            const GLuint own = pending.textures[texture.Slot];
            glDeleteTextures(1, &own);
            pending.textures.Set(texture.Slot, shared->second);
            continue;
        }
        CheckUpload(UploadTexture(pending.textures[texture.Slot], *texture.Picture),
                    "Cannot load texture " + std::to_string(texture.Slot));
        shared->second = pending.textures[texture.Slot];
    }

    if (drawFromArrays_) {
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            throw ModelDataError("Cannot compile the model: " + GLErrorText(error));
        file.Store.MaterialCount = static_cast<int32_t>(file.Store.Materials.size());
        arrays_ = compile ? std::make_unique<ModelArrays>() : nullptr;
        glDisable(GL_TEXTURE_2D);  // as a compile leaves it
        file.Textures.clear();
        if (list_ != 0) glDeleteLists(list_, 1);
        list_ = 0;
        textures_.Swap(pending.textures);
        store_ = std::move(file.Store);
        store_.Parser.TextureLoader = nullptr;
        overview_ = {};  // one picture: no drag to draw a reduced one for
        return;
    }
    pending.list = glGenLists(1);
    if (pending.list == 0) throw ModelDataError("Cannot compile the model: " + GLErrorText(glGetError()));
    if (compile) {
        CompileModelList(file.Store, pending.textures, pending.list);
    } else {
        glNewList(pending.list, GL_COMPILE);
        glEndList();
    }
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        throw ModelDataError("Cannot compile the model: " + GLErrorText(error));
    ModelOverview overview = compile ? MakeModelOverview(file.Store) : ModelOverview{};

    file.Textures.clear();
    if (list_ != 0) glDeleteLists(list_, 1);
    list_ = pending.list;
    pending.list = 0;
    textures_.Swap(pending.textures);  // the old names go with `pending`
    arrays_.reset();
    store_ = std::move(file.Store);
    store_.Parser.TextureLoader = nullptr;  // it pointed into the file
    overview_ = std::move(overview);
}

void LoadedModel::Draw() const {
    if (arrays_)
        arrays_->Draw(store_, textures_);
    else if (list_ != 0)
        glCallList(list_);
}

namespace {

// A picture's rescaled copy, the map of slots: the memory they need is the model's too.
template <typename Step>
void WithMemoryError(Step step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        throw ModelDataError("Not enough memory to load the model");
    }
}

}  // namespace

bool LoadedModel::Install(ModelFile&& file, ReadOutcome outcome) {
    switch (outcome) {
        case ReadOutcome::Read: WithMemoryError([&] { TakeFile(std::move(file), true); }); return true;
        case ReadOutcome::VersionLine: WithMemoryError([&] { TakeFile(std::move(file), false); }); return false;
        case ReadOutcome::BadPackage: break;  // changes nothing
    }
    return false;
}

void LoadedModel::LoadDefaultModel() {
    FillDefaultModel(store_);
    BuildModelList();
}

void LoadedModel::BuildModelList() {
    if (drawFromArrays_) {
        store_.MaterialCount = static_cast<int32_t>(store_.Materials.size());
        arrays_ = std::make_unique<ModelArrays>();
        overview_ = {};
        return;
    }
    arrays_.reset();
    EnsureList();
    ClearGLErrors();
    overview_ = {};
    CompileModelList(store_, textures_, list_);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        // What GL kept of a list it could not finish is no picture of the model.
        glNewList(list_, GL_COMPILE);
        glEndList();
        throw ModelDataError("Cannot compile the model: " + GLErrorText(error));
    }
    overview_ = MakeModelOverview(store_);
}

void LoadedModel::LoadTexture(const std::string& fileName, int32_t slot) {
    if (slot < 0 || slot >= kTextureSlotCount) return;
    const TexturePicture picture = ReadTexturePicture(fileName);
    if (textures_.Empty()) textures_.Regenerate();
    ClearGLErrors();
    CheckUpload(UploadTexture(textures_[slot], picture), "Cannot load texture " + fileName);
}

}  // namespace vorlan
