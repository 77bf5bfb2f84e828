// Loading a model file: read or unpack it into one buffer, reset the store, parse, load the textures that
// triangles name, size the model and compile display list 1.

#include "BODLoader.h"
#include "Files.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// The extension as the loader sees it: from the last "." of the name part (after the last "/"), ASCII
// letters lower-cased; a "." in a folder name is no extension.
bool HasPackageExtension(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = fileName.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".pbd";
}

[[noreturn]] void ThrowTooLarge(const std::string& fileName) {
    throw ModelDataError("The model file " + fileName + " is larger than " + std::to_string(kMaxModelFileBytes) +
                         " bytes");
}

// The whole file in one buffer, read straight into it. Only a regular file is read: a FIFO or a device (a
// link to /dev/zero named ship.bod) cannot be opened as a model.
std::string ReadModelFile(const std::string& fileName) {
    std::string text;
    platform::FileError error;
    if (platform::ReadWholeFile(fileName, kMaxModelFileBytes, text, error)) return text;
    if (error.problem == platform::FileProblem::kTooLarge) ThrowTooLarge(fileName);
    throw FileOpenError("Cannot open file " + fileName);
}

}  // namespace

bool LoadBOD(ModelStore& store, const std::string& fileName, const std::string& textureFolder) {
    // The file comes first: a package that does not unpack, or a file that cannot be read, leaves the
    // previous model untouched.
    std::string text;
    if (HasPackageExtension(fileName)) {
        if (!UnpackPBD(fileName, text)) return false;
    } else {
        text = ReadModelFile(fileName);
    }

    store.TextureFolder = textureFolder;
    ResetModel(store);

    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glDeleteTextures(kTextureSlotCount, store.TextureSlots);
    // Names that a list left by a failed load brought back to life by being drawn (none after a good load:
    // deleting a name twice does nothing).
    glDeleteTextures(kTextureSlotCount, store.ListTextureSlots);
    glGenTextures(kTextureSlotCount, store.TextureSlots);

    if (!ParseBODText(store, text)) {
        // A file with a version line is refused; the view shows nothing until the next load.
        glNewList(kModelList, GL_COMPILE);
        glEndList();
        return false;
    }
    // The text is no longer needed; give its memory back before the textures and the display list take theirs.
    std::string().swap(text);

    // Textures named by triangles, in order of first appearance. By index: a loader hook may touch the store.
    if (store.TextureLoader) {
        for (size_t i = 0; i < store.TextureIds.size(); ++i) {
            const int32_t number = store.TextureIds[i];
            store.TextureLoader(store, store.TextureFolder + std::to_string(number) + ".jpg", number);
        }
    }

    store.FaceCount = static_cast<int32_t>(store.Faces.size());
    store.ModelExtent = std::max({store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ});
    BuildModelList(store);
    return true;
}
