// Shared by the test programs: a headless GL context for GL tests, temporary folders, files.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// A scratch folder under the system's temporary folder, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // ends without "/"
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, std::string_view bytes);

}  // namespace testsupport
