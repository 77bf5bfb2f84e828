// Shared by the test programs: temporary folders, files, running programs, and changes to the process's
// environment and working directory that are undone however the test ends.
#pragma once

#include "Files.h"
#include "Process.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A scratch folder under the system's temporary folder, removed with its contents when the object goes.
class TempDir {
public:
    TempDir() : folder_("vorlan-test-") {}
    const std::string& path() const { return folder_.Path(); }  // ends without "/"
    std::string file(std::string_view name) const { return path() + "/" + std::string(name); }

private:
    vorlan::platform::TemporaryFolder folder_;
};

// Sets an environment variable, or with no value removes it, and puts back exactly what was there when the object
// goes, also when the test throws: a value, or no variable at all.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Changes the working directory and changes it back when the object goes, also when the test throws.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& path);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// A whole file through the program's own reader and writer ("" when it cannot be read).
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, std::string_view bytes);

// Runs a program as a user or a file manager would, without a shell: `environment` ("NAME=value" each) set
// over the test's own environment, or alone with cleanEnvironment; standard output and standard error are
// collected apart. exitStatus is -1 when it did not start or did not exit by itself.
vorlan::platform::ProcessResult RunProgram(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& environment = {},
                                           bool cleanEnvironment = false);

// Runs `body` in a forked child and gives its return value as the exit status; -1 when it had not ended within
// `seconds` (it is then killed) or ended by a signal. For what may block for ever, or must run under limits of
// its own. The child runs nothing but `body`: no GL, no Qt.
int RunInChild(const std::function<int()>& body, int seconds = 20);

// Entries where a file is expected that are no files: a FIFO (opening it for reading waits for a writer) and
// links to /dev/zero, /dev/urandom (never end) and /dev/null, named "fifo", "zero", "urandom" and "null" with
// `extension` after them. Their paths.
std::vector<std::string> MakeSpecialFiles(const TempDir& dir, const std::string& extension);

// How many file descriptors this process has open.
int OpenDescriptorCount();

// AddressSanitizer keeps its own allocator, which reports and aborts instead of throwing std::bad_alloc when a
// memory limit is reached: tests that make allocations fail on purpose do not run under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Limits this process's address space to what it uses now plus `headroom` bytes, so that any larger
// allocation fails. Only in a child of RunInChild.
bool LimitMemoryToCurrentPlus(size_t headroom);

}  // namespace testsupport
