/*
 * Runs other programs and finds them on a search path. RunProcess builds the child's environment,
 * finds argv[0] through that environment's PATH, and starts the program with posix_spawn. The
 * child's standard input is /dev/null, and its output and errors are each discarded, inherited,
 * captured through pipes or sent to its output. Captured pipes are drained by Collect before the
 * child is waited for. The result then holds the exit status or the signal, and the captured text.
 */
#include "Process.h"

#include "Files.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's own environment, copied when no clean one is asked for.
extern char** environ;

namespace vorlan::platform {

namespace {

// stat follows links, so a link to an executable regular file counts; a folder with execute
// permission does not.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string VariableName(std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); }

// Each requested variable removes every entry of the same name before it is added. A later
// duplicate in options therefore wins over an earlier one, and "PATH=/opt/bin" replaces the
// inherited PATH.
std::vector<std::string> Environment(const ProcessOptions& options) {
    std::vector<std::string> environment;
    if (!options.cleanEnvironment)
        for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
    for (const std::string& variable : options.variables) {
        const std::string name = VariableName(variable);
        std::erase_if(environment, [&](const std::string& entry) { return VariableName(entry) == name; });
        environment.push_back(variable);
    }
    return environment;
}

// A "PATH=" entry with nothing after it gives an empty search path, in which FindProgram finds
// nothing. The fallback applies only when no PATH entry exists at all.
std::string SearchPathOf(const std::vector<std::string>& environment) {
    for (const std::string& entry : environment)
        if (entry.starts_with("PATH=")) return entry.substr(5);
    return "/usr/local/bin:/usr/bin:/bin";
}

// The pipes of the captured streams: read both until both end, so that neither can fill up and stall the
// program while the other is being waited on.
void Collect(FileDescriptor& output, std::string* outputText, FileDescriptor& errors, std::string* errorText) {
    char buffer[65536];
    // A stream ends when its read gives 0 or fails, and its descriptor is then reset. A poll
    // failure other than EINTR stops collecting with the ends still open; the caller's objects
    // close them.
    while (output || errors) {
        pollfd polled[2];
        nfds_t count = 0;
        for (FileDescriptor* fd : {&output, &errors})
            if (*fd) polled[count++] = {fd->Get(), POLLIN, 0};
        if (::poll(polled, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (polled[i].revents == 0) continue;
            // The check on output comes first because a reset output holds -1, which no polled
            // descriptor has.
            const bool isOutput = output && polled[i].fd == output.Get();
            const ssize_t got = ReadSome(polled[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (isOutput ? outputText : errorText)->append(buffer, static_cast<size_t>(got));
            } else {
                (isOutput ? output : errors).Reset();
            }
        }
    }
}

}  // namespace

// A name containing "/" is checked as it stands. Otherwise each absolute folder of searchPath is
// tried in order, and empty and relative entries are skipped. With "tar" and "/usr/bin:bin", only
// "/usr/bin/tar" is tried.
std::string FindProgram(std::string_view name, std::string_view searchPath) {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string_view::npos) {
        const std::string path(name);
        return IsExecutableFile(path) ? path : std::string();
    }
    size_t start = 0;
    // "<=" lets the entry after the last colon be visited; start then passes the size and the loop
    // ends.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos) end = searchPath.size();
        std::string folder(searchPath.substr(start, end - start));
        if (!folder.empty() && folder.front() == '/') {
            if (folder.back() != '/') folder += '/';
            std::string candidate = folder;
            candidate += name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    try {
        // A result whose started is unset says the program never ran.
        if (argv.empty()) return result;
        std::vector<std::string> environment = Environment(options);
        const std::string program = FindProgram(argv[0], SearchPathOf(environment));
        if (program.empty()) return result;

        // posix_spawn takes non-const char pointers, so they point into these copies, which
        // outlive the spawn.
        std::vector<std::string> arguments = argv;
        std::vector<char*> argp, envp;
        for (std::string& argument : arguments) argp.push_back(argument.data());
        argp.push_back(nullptr);
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        // Pipes for what is captured; the ends the program writes are closed here once it has started.
        FileDescriptor outputRead, outputWrite, errorsRead, errorsWrite;
        const auto makePipe = [](FileDescriptor& read, FileDescriptor& write) {
            int ends[2];
            // O_CLOEXEC keeps these ends out of the child except where adddup2 copies one onto 1
            // or 2, since the copy dup2 makes does not keep the flag.
            if (::pipe2(ends, O_CLOEXEC) != 0) return false;
            read.Reset(ends[0]);
            write.Reset(ends[1]);
            return true;
        };
        if (options.output == ProgramOutput::kCapture && !makePipe(outputRead, outputWrite)) return result;
        if (options.errors == ProgramOutput::kCapture && !makePipe(errorsRead, errorsWrite)) return result;

        posix_spawn_file_actions_t actions;
        if (::posix_spawn_file_actions_init(&actions) != 0) return result;
        bool prepared = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
        const auto route = [&](int stream, ProgramOutput how, const FileDescriptor& pipeEnd) {
            switch (how) {
                case ProgramOutput::kDiscard:
                    return ::posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0) == 0;
                case ProgramOutput::kCapture:
                    return ::posix_spawn_file_actions_adddup2(&actions, pipeEnd.Get(), stream) == 0;
                // Copies descriptor 1 as the earlier actions left it, which is why output is
                // routed first.
                case ProgramOutput::kToOutput: return ::posix_spawn_file_actions_adddup2(&actions, 1, stream) == 0;
                case ProgramOutput::kInherit: return true;
            }
            return false;
        };
        // Standard output first: kToOutput copies it as it then stands.
        prepared =
            prepared && route(1, options.output == ProgramOutput::kToOutput ? ProgramOutput::kInherit : options.output,
                              outputWrite);
        // With kToOutput, errors follow output into its pipe, /dev/null or the inherited stream.
        prepared = prepared && route(2, options.errors, errorsWrite);
        pid_t pid = -1;
        const bool spawned =
            prepared && ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data()) == 0;
        ::posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's write ends lets Collect see end of file once the child is done. A
        // write end held here would keep its read waiting for ever.
        outputWrite.Reset();
        errorsWrite.Reset();
        if (!spawned) return result;
        result.started = true;

        try {
            Collect(outputRead, &result.output, errorsRead, &result.errors);
        } catch (...) {
            // Out of memory for the output: stop collecting, but still wait, so that no zombie is left.
            outputRead.Reset();
            errorsRead.Reset();
        }
        int status = 0;
        // A failure other than EINTR returns with started set but no status.
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return result;
        }
        if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    } catch (...) {
        // Out of memory while preparing or collecting: what there is so far.
    }
    return result;
}

}  // namespace vorlan::platform
