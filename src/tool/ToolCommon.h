// What the commands of vorlan-model share: exit statuses, usage errors, option parsing and loading a model the
// way the viewer does.
#pragma once

#include "BODLoader.h"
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

// What the viewer says when LoadBOD returns false.
inline constexpr const char* kReadErrorText = "Ошибка чтения файла!";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Arguments = std::vector<std::string>;

struct LoadArguments {
    std::string file;
    std::string textureFolder;  // ends with "/", or "" for the current folder
};

// FILE [--textures DIR]; options and the file in any order, "--" ends the options.
LoadArguments ParseLoadArguments(const Arguments& args);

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

// Loads as the viewer does, into an owner of the current context's.
LoadOutcome LoadIntoModel(const LoadArguments& load);
// The exit status of a load, with its error or refusal on stderr; a raised error that comes from a model line
// is followed by "Line: N" on a line of its own, so the error's text stays as it is.
int ExitStatus(const LoadOutcome& outcome);
// The context every load needs. Null, with the reason on stderr, when none can be had.
std::unique_ptr<HeadlessContext> MakeContext();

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
