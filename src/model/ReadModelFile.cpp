// Reading a model file without GL: read or unpack it into one buffer, reset the store, parse, decode the
// textures that triangles name, and size the model.

#include "BODLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vorlan {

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

struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void ThrowTooLarge(const std::string& fileName) {
    throw ModelDataError("The model file " + fileName + " is larger than " + std::to_string(kMaxModelFileBytes) +
                         " bytes");
}

// The whole file in one buffer, read straight into it.
std::string ReadModelFile(const std::string& fileName) {
    const std::string openError = "Cannot open file " + fileName;
    FileDescriptor file{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw FileOpenError(openError);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode)) throw FileOpenError(openError);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<uint64_t>(info.st_size) > kMaxModelFileBytes) ThrowTooLarge(fileName);

    std::string text;
    // One byte more than a regular file's size sees its end without another allocation.
    text.resize(regular ? static_cast<size_t>(info.st_size) + 1 : size_t(64) << 10);
    size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (used > kMaxModelFileBytes) ThrowTooLarge(fileName);
            text.resize(std::min(used * 2, kMaxModelFileBytes + 1));
        }
        const ssize_t got = ::read(file.fd, text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileOpenError(openError);
        }
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    if (used > kMaxModelFileBytes) ThrowTooLarge(fileName);
    text.resize(used);
    return text;
}

}  // namespace

ReadOutcome ReadModelFile(ModelFile& file, const std::string& fileName, const std::string& textureFolder,
                          const ReadControl& control) {
    control.CheckCancel();
    // The file comes first: a package that does not unpack, or a file that cannot be read, leaves the store
    // untouched.
    std::string text;
    if (HasPackageExtension(fileName)) {
        if (!UnpackPBD(fileName, text)) return ReadOutcome::BadPackage;
    } else {
        text = ReadModelFile(fileName);
    }

    control.CheckCancel();
    if (control.Progress) control.Progress(text.size(), text.size());

    ModelStore& store = file.Store;
    store.TextureFolder = textureFolder;
    ResetModel(store);
    if (!store.Parser.TextureLoader)
        store.Parser.TextureLoader = [&file](const std::string& name, int32_t slot) { file.DecodeTexture(name, slot); };

    // A file with a version line is refused.
    if (!ParseBODText(store, text)) return ReadOutcome::VersionLine;
    // The text is no longer needed; give its memory back before the textures take theirs.
    std::string().swap(text);

    // Textures named by triangles, in order of first appearance. By index: a loader hook may touch the store.
    for (size_t i = 0; i < store.TextureIds.size(); ++i) {
        control.CheckCancel();
        const int32_t number = store.TextureIds[i];
        store.Parser.TextureLoader(store.TextureFolder + std::to_string(number) + ".jpg", number);
    }

    store.FaceCount = static_cast<int32_t>(store.Faces.size());
    store.ModelExtent = std::max({store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ});
    return ReadOutcome::Read;
}

}  // namespace vorlan
