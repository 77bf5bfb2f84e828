// Running a program of the build, as a user or a file manager would, with an environment of the test's choice.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace imagetest {

// Runs a command with exactly the given environment (and the sanitizers' settings); the exit status, or -1 when
// it did not exit normally. Its output goes nowhere unless asked for: usage texts would bury the test's own
// report.
inline int Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               bool showOutput = false) {
    // A sanitizer build's settings (suppressions, leak checking) reach the program too; they change nothing
    // that it does.
    std::vector<std::string> entries = environment;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (std::string& e : entries) env.push_back(e.data());
    args.push_back(nullptr);
    env.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!showOutput) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace imagetest
