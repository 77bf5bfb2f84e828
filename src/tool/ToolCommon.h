// What the commands of vorlan-model share: exit statuses, usage errors, option parsing and loading a model the
// way the viewer does.
#pragma once

#include "BODLoader.h"
#include "Files.h"
#include "HeadlessContext.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorlan::tool {

inline constexpr const char* kProgram = "vorlan-model";
inline constexpr const char* kVersion = "1.2";

// Exit statuses.
inline constexpr int kExitLoaded = 0;
inline constexpr int kExitRaised = 1;   // the load raised an error, or no GL context could be had
inline constexpr int kExitRefused = 2;  // LoadBOD returned false
inline constexpr int kExitUsage = 64;   // as sysexits' EX_USAGE

// The version of the layout of every JSON the tool writes (info --json, dump, check --json), in their "format"
// field. Raised when a field is renamed or removed or changes meaning; a new field does not raise it.
inline constexpr int kJsonFormat = 1;

// What the viewer says when LoadBOD returns false.
inline constexpr const char* kReadErrorText = "Ошибка чтения файла!";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes "vorlan-model: TEXT" as a line of its own to stderr: every message of the tool starts so, whatever
// library it comes from, so that a script reading a pipeline's stderr can tell who said it.
void Say(const std::string& text);

// The plain words for a failed allocation: what could not be done, and the budget to raise (empty when the
// command has none).
std::string NotEnoughMemory(const std::string& budgetAdvice);

// A model argument as the loader reads it: a file name, or "-" for standard input. Standard input is copied
// into a private temporary folder (within the size limit of a model file, and named .pbd when its first bytes
// are a package's) so that it is read exactly as a file would be, and removed with this object.
class ModelInput {
public:
    explicit ModelInput(std::string argument);
    ModelInput(const ModelInput&) = delete;
    ModelInput& operator=(const ModelInput&) = delete;

    const std::string& Path() const { return path_; }      // what the loader opens
    const std::string& Name() const { return argument_; }  // what messages and summaries name
    bool FromStandardInput() const { return folder_ != nullptr; }
    // The folder of the texture files when none is given: the model file's own; for standard input the
    // current folder.
    std::string DefaultTextureFolder() const;
    // A message of the loader with the temporary file's name turned back into "-".
    std::string InMessages(std::string text) const;

private:
    void CopyStandardInput();

    std::string argument_;
    std::string path_;
    std::unique_ptr<platform::TemporaryFolder> folder_;  // for standard input only
};

using Arguments = std::vector<std::string>;

struct LoadArguments {
    std::string file;           // a file name, or "-"
    std::string textureFolder;  // ends with "/", or "" for the model's own folder
    bool json = false;          // --json, where the command takes it
};

// FILE [--textures DIR] [--json]; options and the file in any order, "--" ends the options. --json only when
// the command takes it.
LoadArguments ParseLoadArguments(const Arguments& args, bool takesJson = false);

struct TextureRequest {
    std::string fileName;
    int32_t slot;
    bool present;
};

struct LoadOutcome {
    std::optional<bool> result;  // empty when the load raised
    std::string error;           // the raised error's text
    int64_t errorLine = 0;       // the model line that raised it; 0 for none
    double milliseconds = 0;
    std::vector<TextureRequest> textureRequests;  // the texture files the load asked for, in order
    // The model as the viewer would hold it after the load; after a raised error, what was read until then.
    std::unique_ptr<LoadedModel> model;
    std::unique_ptr<ModelFile> partial;
    const ModelStore& Store() const { return partial ? partial->Store : model->Store(); }
};

// Loads as the viewer does, into an owner of the current context's; the error texts name input.Name().
LoadOutcome LoadIntoModel(const ModelInput& input, const std::string& textureFolder);
// The exit status of a load, with its error or refusal on stderr; a raised error that comes from a model line
// ends with " (line N)", as every message of the tool that names a model line.
int ExitStatus(const LoadOutcome& outcome);
// The context every load needs. Null, with the reason on stderr, when none can be had.
std::unique_ptr<HeadlessContext> MakeContext();

// A file name the viewer loads: ".bod" or ".pbd", in any case.
bool IsModelFileName(const std::string& name);

// Several inputs (or a folder of them) go one output a file into a folder. True when `inputs` and `output` ask
// for that: several inputs, a folder among them, or an output that is an existing folder. Raises UsageError
// when they do and `output` is no folder (or is "-": standard output holds one result).
bool OutputIsFolder(const std::string& output, const std::vector<std::string>& inputs);

struct BatchItem {
    std::string input;
    std::string output;  // in the output folder, named after the input with `extension`
};
// The inputs with each folder among them replaced by its files that `accept` takes (sorted by name), each with
// its output in `folder`. Raises UsageError when two inputs would write the same output, or when "-" is one
// of several inputs.
std::vector<BatchItem> PlanBatch(const std::vector<std::string>& inputs, const std::string& folder,
                                 bool (*accept)(const std::string&), const std::string& extension);

// An error's text for a message, with the model line it came from, where it names one.
std::string DescribeError(const std::exception& error);

// Milliseconds with one decimal.
std::string FormatMs(double milliseconds);

// "--name VALUE" or "--name=VALUE"; true when args[i] is that option, with i moved past its value.
bool TakeValue(const Arguments& args, size_t& i, const char* name, std::string& value);

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    const char* end = text.data() + text.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>) {
        result = std::from_chars(text.data(), end, value);
    } else {
        result = std::from_chars(text.data(), end, value, base);
    }
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

}  // namespace vorlan::tool
