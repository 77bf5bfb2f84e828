#include "TestSupport.h"

#include "Files.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlan-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    vorlan::platform::FileError error;
    vorlan::platform::ReadWholeFile(path, UINT64_MAX, bytes, error);
    return bytes;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    return vorlan::platform::ReplaceFileAtomically(path, bytes);
}

ScopedVariable::ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedVariable::~ScopedVariable() {
    if (saved_)
        setenv(name_.c_str(), saved_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

vorlan::platform::ProcessResult RunProgram(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& environment, bool cleanEnvironment) {
    vorlan::platform::ProcessOptions options;
    options.variables = environment;
    options.cleanEnvironment = cleanEnvironment;
    options.output = vorlan::platform::ProgramOutput::kCapture;
    options.errors = vorlan::platform::ProgramOutput::kCapture;
    return vorlan::platform::RunProcess(argv, options);
}

}  // namespace testsupport
