// Running another program: found on a PATH-style list, started without a shell, waited for. The registration
// runs the desktop's update tools with it; the tests run the programs of the build with it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlan::platform {

// The first absolute folder of `searchPath` (folders separated by ":") that holds an executable regular file
// called `name`, as a full path; "" when none does. Relative entries are skipped: the result must not depend on
// the current folder. A name with a "/" in it is not searched for: it is returned as it is when it is
// executable.
std::string FindProgram(std::string_view name, std::string_view searchPath);

// What happens to one of the program's output streams.
enum class ProgramOutput {
    kDiscard,   // /dev/null
    kInherit,   // this process's own stream
    kCapture,   // collected into the result
    kToOutput,  // standard error only: into the same place as standard output
};

struct ProcessOptions {
    // Variables set over this process's environment ("NAME=value" each; a later one wins); with
    // cleanEnvironment, the program gets these and nothing else.
    std::vector<std::string> variables;
    bool cleanEnvironment = false;
    ProgramOutput output = ProgramOutput::kDiscard;
    ProgramOutput errors = ProgramOutput::kDiscard;
};

struct ProcessResult {
    bool started = false;
    int exitStatus = -1;  // -1 when the program did not start or did not exit by itself (a signal ended it)
    int signal = 0;       // the signal that ended it
    std::string output;   // captured standard output (and standard error with kToOutput)
    std::string errors;   // captured standard error
};

// Runs argv[0] (a path, or a name looked for on the PATH that the program is given) with standard input from
// /dev/null, and waits for it to end. Never throws.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace vorlan::platform
