/*
 * Holds the recent list in memory, latest first, and moves it between the settings file and the
 * window: Read rebuilds it from File1 onwards, Add puts a normalised absolute path at the front,
 * Write stores it under consecutive keys, and Folders derives each file's folder in list order.
 */
#include "RecentFiles.h"

#include "IniFile.h"
#include "Platform.h"

#include <algorithm>
#include <filesystem>

namespace vorlan::viewer {

namespace {

constexpr const char* kSection = "Recent";

// Zero-based index to one-based key: 0 gives File1, 9 gives File10.
std::string Key(size_t index) { return "File" + std::to_string(index + 1); }

// The settings file gives values back trimmed, without enclosing quotes and cut to 255 characters.
bool ReadsBackUnchanged(const std::string& value) {
    if (value.empty() || value.size() > 255) return false;
    if (static_cast<unsigned char>(value.front()) <= 32 || static_cast<unsigned char>(value.back()) <= 32) return false;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return false;
    return value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

void RecentFiles::Read(const platform::IniFile& ini) {
    files_.clear();
    for (size_t i = 0; i < kCapacity; ++i) {
        const std::string file = platform::Trim(ini.ReadString(kSection, Key(i), ""));
        if (!file.empty() && std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
    }
}

void RecentFiles::Write(platform::IniFile& ini) const {
    size_t written = 0;
    for (const std::string& file : files_)
        if (ReadsBackUnchanged(file)) ini.WriteString(kSection, Key(written++), file);
    // A key the file had beyond the list is emptied rather than left to come back.
    const std::string absent = std::string(1, '\x01');
    // The marker comes back only when a key is missing, so only keys the file already has are
    // emptied and none is added.
    for (size_t i = written; i < kCapacity; ++i)
        if (ini.ReadString(kSection, Key(i), absent) != absent) ini.WriteString(kSection, Key(i), "");
}

void RecentFiles::Add(const std::string& file) {
    if (file.empty()) return;
    std::error_code ec;
    std::string path = std::filesystem::absolute(std::filesystem::path(file), ec).lexically_normal().string();
    // A path that cannot be made absolute is kept as given.
    if (ec || path.empty()) path = file;
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
    files_.insert(files_.begin(), path);
    if (files_.size() > kCapacity) files_.resize(kCapacity);
}

std::vector<std::string> RecentFiles::Folders() const {
    std::vector<std::string> folders;
    for (const std::string& file : files_) {
        const std::string folder = platform::ExtractFilePath(file);
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

}  // namespace vorlan::viewer
