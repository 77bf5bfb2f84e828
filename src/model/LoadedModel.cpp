// The owner of one loaded model in one GL context: the store, the texture names and the display list.
#include "BODLoader.h"

#include <GL/gl.h>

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
    // compile into each other's list. In a fresh context the first one is list 1.
    if (list_ == 0) list_ = glGenLists(1);
}

bool LoadedModel::LoadBOD(const std::string& fileName, const std::string& textureFolder) {
    ModelFile file;
    file.Store.Parser.HeaderValue = store_.Parser.HeaderValue;
    if (textureHook_)
        file.Store.Parser.TextureLoader = [this, &file](const std::string& name, int32_t slot) {
            textureHook_(file, name, slot);
        };
    switch (ReadModelFile(file, fileName, textureFolder)) {
        case ReadOutcome::Read:
            Install(std::move(file));
            return true;
        case ReadOutcome::VersionLine:
            InstallRefused(std::move(file));
            return false;
        case ReadOutcome::BadPackage:
            break;  // changes nothing
    }
    return false;
}

void LoadedModel::TakeFile(ModelFile&& file) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    textures_.Regenerate();
    // A slot loaded twice ends with its last picture; the earlier uploads would only be replaced.
    std::unordered_map<int32_t, size_t> lastForSlot;
    for (size_t i = 0; i < file.Textures.size(); ++i) lastForSlot[file.Textures[i].Slot] = i;
    for (size_t i = 0; i < file.Textures.size(); ++i) {
        const ModelFile::SlotPicture& texture = file.Textures[i];
        if (lastForSlot[texture.Slot] == i) UploadTexture(textures_[texture.Slot], *texture.Picture);
    }
    file.Textures.clear();
    store_ = std::move(file.Store);
    store_.Parser.TextureLoader = nullptr;  // it pointed into the file
}

void LoadedModel::Install(ModelFile&& file) {
    TakeFile(std::move(file));
    BuildModelList();
}

void LoadedModel::InstallRefused(ModelFile&& file) {
    TakeFile(std::move(file));
    EnsureList();
    glNewList(list_, GL_COMPILE);
    glEndList();
}

void LoadedModel::LoadDefaultModel() {
    FillDefaultModel(store_);
    BuildModelList();
}

void LoadedModel::BuildModelList() {
    EnsureList();
    CompileModelList(store_, textures_, list_);
}

void LoadedModel::LoadTexture(const std::string& fileName, int32_t slot) {
    if (slot < 0 || slot >= kTextureSlotCount) return;
    const TexturePicture picture = ReadTexturePicture(fileName);
    if (textures_.Empty()) textures_.Regenerate();
    UploadTexture(textures_[slot], picture);
}

}  // namespace vorlan
