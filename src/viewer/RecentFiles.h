// The last models opened, kept in the [Recent] section of the settings file as File1 (the latest) to File10.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorlan::platform {
class IniFile;
}

namespace vorlan::viewer {

class RecentFiles {
public:
    static constexpr size_t kCapacity = 10;

    // Takes the list from the file; empty and repeated entries are passed over.
    void Read(const platform::IniFile& ini);
    // Writes File1..FileN and empties any later key the file has, leaving the other sections alone. A name the
    // file could not give back as it is (over 255 characters, blanks or quotes at its ends) is left out.
    void Write(platform::IniFile& ini) const;
    // The file goes to the top, as an absolute path; the oldest falls off beyond ten.
    void Add(const std::string& file);

    const std::vector<std::string>& Files() const { return files_; }
    // The folders of the files, each once, the latest first, ending with "/".
    std::vector<std::string> Folders() const;

private:
    std::vector<std::string> files_;
};

}  // namespace vorlan::viewer
