// Running vorlan-model as a user would, and reading what it wrote, for the conversion tests.
#pragma once

#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace converttest {

struct RunResult {
    // Stays -1 when the spawn fails or the child ends by a signal rather than by exit, so no exit
    // status can be mistaken for it.
    int status = -1;
    std::string out;
    std::string err;
};

// A program with args; its output and error text are kept.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    // Output goes to files rather than pipes, so a child that writes a lot cannot block on a full
    // pipe while this process waits for it.
    testsupport::TempDir dir;
    const std::string outPath = dir.file("out"), errPath = dir.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened in the child before the program starts, truncating anything
    // left from earlier.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    // The argv pointers point into `all`, which must live until posix_spawn returns.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    // posix_spawn does not search PATH, so callers pass a full path.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read only after waitpid has reaped the child, so the files are complete.
    result.out = testsupport::ReadFile(outPath);
    result.err = testsupport::ReadFile(errPath);
    return result;
}

// vorlan-model with args.
inline RunResult RunTool(const std::vector<std::string>& args) { return RunProgram(VORLAN_MODEL_TOOL, args); }

inline std::string Sample(const std::string& name) { return std::string(VORLAN_SAMPLES) + "/" + name; }
inline std::string Fixture(const std::string& name) { return std::string(VORLAN_FIXTURES) + "/convert/" + name; }

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator yields names in no set order; sorting lets callers compare lists.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace converttest
