#include "ConvertFiles.h"

#include "Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorlan::convert {

void InputFiles::Add(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    files_.emplace_back(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
    names_.push_back(path);
}

void InputFiles::RefuseToOverwrite(const std::string& path) const {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    const std::pair<uint64_t, uint64_t> id(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i] == id)
            throw ConvertError("Refusing to overwrite " + path + ": it is " +
                               (names_[i] == path ? std::string("an input") : "the input " + names_[i]) +
                               " of this command");
}

namespace {

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string ReadWholeFile(const std::string& path, uint64_t limit, const std::string& tooLarge) {
    const std::string openError = "Cannot open file " + path;
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw ConvertError(openError);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode)) throw ConvertError(openError);
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > limit) throw ConvertError(tooLarge);
    std::string bytes;
    bytes.resize(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) + 1 : size_t(64) << 10);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit) throw ConvertError(tooLarge);
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(file.fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw ConvertError(openError);
        }
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    if (used > limit) throw ConvertError(tooLarge);
    bytes.resize(used);
    return bytes;
}

void WriteOutputFile(const std::string& path, std::string_view bytes) {
    if (!platform::ReplaceFileAtomically(path, bytes)) throw ConvertError("Cannot write file " + path);
}

StagingFolder::StagingFolder(const std::string& destinationFolder) : destination_(destinationFolder) {
    // Beside the outputs, so that the renames stay within one file system.
    std::string pattern = destination_ + ".vorlan-model-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw ConvertError("Cannot create a temporary folder in " + (destination_.empty() ? "." : destination_) +
                           ": " + std::strerror(errno));
    path_ = pattern + "/";
}

StagingFolder::~StagingFolder() {
    for (const std::string& name : Files()) ::unlink((path_ + name).c_str());
    ::rmdir(path_.c_str());
}

std::vector<std::string> StagingFolder::Files() const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path_.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> StagingFolder::Commit(const InputFiles& inputs, const std::string& last) {
    std::vector<std::string> names = Files();
    const auto main = std::find(names.begin(), names.end(), last);
    if (main != names.end()) std::rotate(main, main + 1, names.end());
    for (const std::string& name : names) inputs.RefuseToOverwrite(destination_ + name);
    // On disk before they take their names, as ReplaceFileAtomically does for single files.
    for (const std::string& name : names) {
        Descriptor file{::open((path_ + name).c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0 || ::fsync(file.fd) != 0) throw ConvertError("Cannot write file " + destination_ + name);
    }
    std::vector<std::string> placed;
    for (const std::string& name : names) {
        std::string target = destination_ + name;
        // Through a link the linked file is replaced, as for the outputs written whole.
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            if (char* resolved = ::realpath(target.c_str(), nullptr)) {
                target = resolved;
                std::free(resolved);
            }
        }
        if (::rename((path_ + name).c_str(), target.c_str()) != 0)
            throw ConvertError("Cannot write file " + target + ": " + std::strerror(errno));
        placed.push_back(target);
    }
    return placed;
}

std::string LowerExtension(const std::string& path) { return platform::LowerCase(platform::ExtractFileExt(path)); }

}  // namespace vorlan::convert
