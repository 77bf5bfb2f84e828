/*
 * Implements the test helpers. The two scoped guards save the current environment variable or
 * working directory in their constructors and restore it in their destructors, swallowing any
 * failure there. File reads and writes go through the program's own platform layer. RunInChild
 * forks, lets the child run only `body` and `_exit`, and polls in the parent until the child exits
 * or the deadline passes. LimitMemoryToCurrentPlus reads the current address-space size from /proc
 * and caps RLIMIT_AS just above it, so later large allocations fail.
 */
#include "TestSupport.h"

#include "Files.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

void SetOrUnset(const std::string& name, const std::optional<std::string>& value) {
    // With no value, the variable is removed rather than set to "", so an absent variable is
    // restored as absent.
    const int result = value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    if (result != 0) throw std::runtime_error("cannot change the environment variable " + name);
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // A null from getenv leaves saved_ empty, and the destructor then unsets the variable instead
    // of setting it.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    SetOrUnset(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    try {
        SetOrUnset(name_, saved_);
    } catch (...) {
        // Nothing may leave a destructor; setenv fails only when memory runs out.
    }
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& path)
    : saved_(std::filesystem::current_path()) {
    // saved_ is filled before the change. If this call throws, the constructor fails, no
    // destructor runs, and the directory stays as it was.
    std::filesystem::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ec;
    // The error_code overload is used so the destructor cannot throw, even if the saved folder is
    // gone.
    std::filesystem::current_path(saved_, ec);
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    vorlan::platform::FileError error;
    // The error detail is dropped; callers see only the bytes.
    vorlan::platform::ReadWholeFile(path, UINT64_MAX, bytes, error);
    return bytes;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    return vorlan::platform::ReplaceFileAtomically(path, bytes);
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

int RunInChild(const std::function<int()>& body, int seconds) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int status = 127;
        try {
            status = body();
        } catch (...) {
            status = 126;
        }
        // _exit skips atexit handlers and static destructors, so the child does not repeat cleanup
        // the parent still owns. Example: body returning 3 gives status 3, and a throw gives 126.
        _exit(status);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        // With WNOHANG, waitpid returns 0 while the child is still running, so the loop polls
        // every 5 ms.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        // On a waitpid error or a timeout, the child is killed and then reaped with a blocking
        // wait, so no zombie is left.
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal has no exit status, so the result is -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> MakeSpecialFiles(const TempDir& dir, const std::string& extension) {
    std::vector<std::string> paths = {dir.file("fifo" + extension)};
    if (mkfifo(paths.back().c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    for (const char* device : {"zero", "urandom", "null"}) {
        paths.push_back(dir.file(device + extension));
        if (symlink((std::string("/dev/") + device).c_str(), paths.back().c_str()) != 0)
            throw std::runtime_error("symlink failed");
    }
    return paths;
}

int OpenDescriptorCount() {
    int count = 0;
    // The count includes the descriptor the iteration itself holds open, so two calls compare
    // consistently.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

bool LimitMemoryToCurrentPlus(size_t headroom) {
    // VmSize in /proc/self/status: the address space in use, in KiB.
    const std::string status = ReadFile("/proc/self/status");
    const size_t at = status.find("VmSize:");
    if (at == std::string::npos) return false;
    // 7 is the length of "VmSize:"; strtoull skips the spaces before the number. Example: "VmSize:
    // 12000 kB" gives 12288000 bytes.
    const size_t inUse = std::strtoull(status.c_str() + at + 7, nullptr, 10) * 1024;
    // Both soft and hard limits are lowered, and an unprivileged process cannot raise the hard
    // limit again.
    const rlimit limit{inUse + headroom, inUse + headroom};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace testsupport
