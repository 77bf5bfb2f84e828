/*
 * Wraps the platform's file calls for the conversion commands and turns each failure into a
 * ConvertError whose text the user sees. InputFiles records what a command reads by device and
 * inode, and every write path is checked against it before anything is replaced. A single output
 * goes through ReplaceFileAtomically. Writers that produce several files write into a
 * StagingFolder made beside the destination; the folder's constructor first clears stale staging
 * folders, and Commit checks every name, flushes every file to disk, then renames each one into
 * place.
 */
#include "ConvertFiles.h"

#include "Files.h"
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
#include <ctime>

namespace vorlan::convert {

// stat follows links, so a link to a file records the file itself; a path that cannot be stat'd is
// not recorded at all.
void InputFiles::Add(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    files_.emplace_back(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
    names_.push_back(path);
}

// A path that does not exist yet cannot be an input, so it passes. The message names the input as
// it was added when that name differs from path.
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

// Every failure other than a too-large file is reported as "Cannot open file", whatever the cause.
std::string ReadWholeFile(const std::string& path, uint64_t limit, const std::string& tooLarge) {
    std::string bytes;
    platform::FileError error;
    if (platform::ReadWholeFile(path, limit, bytes, error)) return bytes;
    throw ConvertError(error.problem == platform::FileProblem::kTooLarge ? tooLarge : "Cannot open file " + path);
}

void WriteOutputFile(const std::string& path, std::string_view bytes) {
    if (!platform::ReplaceFileAtomically(path, bytes)) throw ConvertError("Cannot write file " + path);
}

namespace {

constexpr char kStagingPrefix[] = ".vorlan-model-";

// A staging folder that an export killed on its way left behind: ours by name (the prefix and mkdtemp's six
// characters), a real folder owned by this user, untouched for a minute (a running export adds files to its
// folder within moments). Its files are removed, then the folder; anything else in it keeps it.
void RemoveStaleStaging(const std::string& destination) {
    DIR* dir = ::opendir(destination.empty() ? "." : destination.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // sizeof counts the terminating NUL, hence the - 1: the 14-character prefix plus mkdtemp's
        // six characters gives 20, so only 20-character names that start with the prefix go on.
        if (name.size() != sizeof kStagingPrefix - 1 + 6 || name.rfind(kStagingPrefix, 0) != 0) continue;
        struct stat info {};
        // lstat, so a link that carries a staging name is not followed and is left alone. A folder
        // modified less than 60 seconds ago is skipped.
        if (::lstat((destination + name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
            now - info.st_mtime < 60)
            continue;
        stale.push_back(destination + name + "/");
    }
    ::closedir(dir);
    // Only entries that are not folders are unlinked. A subfolder inside makes the rmdir fail, and
    // the staging folder then stays where it is.
    for (const std::string& folder : stale) {
        if (DIR* inside = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(inside)) {
                struct stat info {};
                const std::string file = folder + entry->d_name;
                if (::lstat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(file.c_str());
            }
            ::closedir(inside);
        }
        ::rmdir(folder.c_str());
    }
}

}  // namespace

StagingFolder::StagingFolder(const std::string& destinationFolder) : destination_(destinationFolder) {
    RemoveStaleStaging(destination_);
    // Beside the outputs, so that the renames stay within one file system.
    std::string pattern = destination_ + kStagingPrefix + "XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern's own buffer, so afterwards pattern holds the name of
    // the folder it created.
    if (!mkdtemp(pattern.data()))
        throw ConvertError("Cannot create a temporary folder in " + (destination_.empty() ? "." : destination_) + ": " +
                           std::strerror(errno));
    path_ = pattern + "/";
}

// Removes whatever Commit did not move: everything when Commit never ran or threw before its
// renames, the rest when it failed partway. rmdir fails without a report if anything is left.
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
    // Every name is checked before the first rename, so a refusal here leaves the destination as
    // it was.
    for (const std::string& name : names) inputs.RefuseToOverwrite(destination_ + name);
    // On disk before they take their names, as ReplaceFileAtomically does for single files.
    for (const std::string& name : names) {
        const platform::FileDescriptor file(::open((path_ + name).c_str(), O_RDONLY | O_CLOEXEC));
        // A file that cannot be opened or flushed stops the commit before any rename.
        if (!file || ::fsync(file.Get()) != 0) throw ConvertError("Cannot write file " + destination_ + name);
    }
    std::vector<std::string> placed;
    for (const std::string& name : names) {
        // Through a link the linked file is replaced, under the rules of the outputs written whole.
        std::string why;
        // An empty target means the write is refused, and why holds the reason. Otherwise the
        // rename goes to the resolved target, not to the name itself.
        const std::string target = platform::ResolveWriteTarget(destination_ + name, ::geteuid(), why);
        if (target.empty())
            throw ConvertError(
                std::string("Cannot write file ").append(destination_).append(name).append(": ").append(why));
        // A failure here leaves the files already renamed in their place. The ones not yet moved
        // stay in the staging folder for the destructor to remove.
        if (::rename((path_ + name).c_str(), target.c_str()) != 0)
            throw ConvertError("Cannot write file " + target + ": " + std::strerror(errno));
        placed.push_back(target);
    }
    return placed;
}

std::string LowerExtension(const std::string& path) { return platform::LowerCase(platform::ExtractFileExt(path)); }

}  // namespace vorlan::convert
