#include "ToolCommon.h"

#include "Platform.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace vorlan::tool {

LoadArguments ParseLoadArguments(const Arguments& args) {
    LoadArguments parsed;
    std::optional<std::string> file;
    std::optional<std::string> textures;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--textures") {
            if (i + 1 == args.size()) throw UsageError("--textures needs a folder");
            textures = args[++i];
        } else if (!optionsEnded && arg.rfind("--textures=", 0) == 0) {
            textures = arg.substr(std::strlen("--textures="));
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (file) {
            throw UsageError("more than one model file given");
        } else {
            file = arg;
        }
    }
    if (!file) throw UsageError("no model file given");
    parsed.file = *file;
    // Texture file names are the folder text plus the number: the folder must end with "/".
    parsed.textureFolder =
        textures ? platform::IncludeTrailingSlash(*textures) : platform::ExtractFilePath(parsed.file);
    return parsed;
}

LoadOutcome LoadIntoModel(const LoadArguments& load) {
    LoadOutcome outcome;
    outcome.model = std::make_unique<LoadedModel>();
    const auto start = std::chrono::steady_clock::now();
    // The viewer's load, read and then put in place, both here where the context is current.
    auto file = std::make_unique<ModelFile>();
    outcome.model->PrepareRead(*file);
    file->DecodeTexturesAfter([&outcome](const std::string& fileName, int32_t slot) {
        struct stat info;
        outcome.textureRequests.push_back({fileName, slot, lstat(fileName.c_str(), &info) == 0});
    });
    try {
        const ReadOutcome read = ReadModelFile(*file, load.file, load.textureFolder);
        outcome.result = outcome.model->Install(std::move(*file), read);
    } catch (const ModelError& error) {
        outcome.error = error.what();
        outcome.errorLine = error.LineNumber();
        outcome.partial = std::move(file);
    } catch (const std::exception& error) {
        outcome.error = error.what();
        outcome.partial = std::move(file);
    }
    // The hook pointed at the file and at `outcome`; a partial read is only looked at from here on.
    if (outcome.partial) outcome.partial->Store.Parser.TextureLoader = nullptr;
    outcome.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

int ExitStatus(const LoadOutcome& outcome) {
    if (!outcome.result) {
        std::fprintf(stderr, "%s\n", outcome.error.c_str());
        if (outcome.errorLine > 0) std::fprintf(stderr, "Line: %lld\n", static_cast<long long>(outcome.errorLine));
        return kExitRaised;
    }
    if (!*outcome.result) {
        std::fprintf(stderr, "%s\n", kReadErrorText);
        return kExitRefused;
    }
    return kExitLoaded;
}

std::unique_ptr<HeadlessContext> MakeContext() {
    try {
        return std::make_unique<HeadlessContext>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: no OpenGL context: %s\n", kProgram, error.what());
        return nullptr;
    }
}

bool TakeValue(const Arguments& args, size_t& i, const char* name, std::string& value) {
    const std::string& arg = args[i];
    const size_t length = std::strlen(name);
    if (arg.compare(0, length, name) != 0) return false;
    if (arg.size() == length) {
        if (i + 1 == args.size()) throw UsageError(std::string(name) + " needs a value");
        value = args[++i];
        return true;
    }
    if (arg[length] != '=') return false;
    value = arg.substr(length + 1);
    return true;
}

}  // namespace vorlan::tool
