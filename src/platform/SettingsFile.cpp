/*
 * Chooses and saves the viewer's settings file. DefaultSettingsPath prefers a file beside the
 * program and falls back to the XDG config folder. UpdateSettingsFile loads the file, lets the
 * caller edit it, makes any missing folders, and saves only into a folder that WhyNotPrivate
 * accepts. Both functions use WhyNotPrivate as the same ownership and world-write test.
 */
#include "SettingsFile.h"

#include "Platform.h"
#include "UserFolders.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlan::platform {

namespace {

// Makes the folder and any missing folder above it, readable by the user only, as the XDG rules ask.
bool MakeFolders(const std::string& folder) {
    std::string path;
    size_t start = 0;
    // Each pass makes one more prefix: for "/a/b" it tries "/a" and then "/a/b". The empty prefix
    // before a leading slash is skipped, and a folder that already exists is not an error.
    while (start < folder.size()) {
        size_t slash = folder.find('/', start);
        if (slash == std::string::npos) slash = folder.size();
        path = folder.substr(0, slash);
        start = slash + 1;
        if (path.empty()) continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    // EEXIST also comes back for an existing file, so the final path is checked to be a folder.
    if (::stat(folder.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

}  // namespace

std::string WhyNotPrivate(const std::string& folder) {
    struct stat info {};
    // An empty folder stands for the current folder.
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::strerror(errno);
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return "the folder " + folder + " belongs to another user";
    if ((info.st_mode & S_IWOTH) != 0) return "every user may write the folder " + folder;
    return std::string();
}

std::string DefaultSettingsPath(const std::string& programPath) {
    if (!programPath.empty()) {
        std::string beside = ChangeFileExt(programPath, ".ini");
        const std::string folder = ExtractFilePath(beside);
        // The file is replaced through a new file beside it, so the folder itself must be writable.
        if (::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 && WhyNotPrivate(folder).empty()) return beside;
    }
    const std::string config = XdgBaseFolder(XdgBase::kConfig);
    if (config.empty()) return std::string();
    return IncludeTrailingSlash(config) + "vorlan-viewer/vorlan-viewer.ini";
}

bool UpdateSettingsFile(const std::string& path, const std::function<void(IniFile&)>& edit, std::string& why) {
    why.clear();
    if (path.empty()) {
        why = "there is no private folder for them (no home folder, and XDG_CONFIG_HOME is not set)";
        return false;
    }
    FileError error;
    IniFile ini = IniFile::Load(path, &error);
    // A missing file is an empty start. Any other read failure stops before `edit`, so content
    // that could not be read is not overwritten.
    if (error.problem != FileProblem::kNone && error.problem != FileProblem::kMissing) {
        why = path + ": " + error.Text() + "; it is left as it is";
        return false;
    }
    edit(ini);

    const std::string folder = ExtractFilePath(path);
    if (!folder.empty() && !MakeFolders(folder)) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    // This is checked after MakeFolders, so a folder that was just made is checked too.
    if (std::string notPrivate = WhyNotPrivate(folder); !notPrivate.empty()) {
        why = path + ": " + notPrivate;
        return false;
    }
    std::string refused;
    if (!ini.Save(path, &refused)) {
        why = path + ": " + refused + "; it is left as it is";
        return false;
    }
    return true;
}

}  // namespace vorlan::platform
