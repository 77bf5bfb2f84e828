/*
 * Holds the helpers that the tool's commands share: messages on stderr, turning a model argument
 * into a readable file, parsing load options, loading a model as the viewer does, and planning
 * batch runs over folders. A ModelInput comes first. For "-", it copies standard input into a
 * temporary folder, and InMessages later maps that temporary name back to "-" in the loader's
 * texts. LoadIntoModel reads the input's Path() with a hook that records texture requests,
 * installs the result and catches errors into a LoadOutcome, which ExitStatus turns into a message
 * and a status. OutputIsFolder decides whether outputs go to a folder, and PlanBatch then lists
 * the files and their output names.
 */
#include "ToolCommon.h"

#include "Files.h"
#include "Platform.h"
#include "Progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConvertFiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorlan::tool {

// The line ends here, so callers pass bare text; a text that already ends in a newline leaves an
// empty line after it.
void Say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

// With empty advice only the first sentence is returned; with the advice "raise --memory-limit" it
// becomes "Not enough memory for this model or picture; raise --memory-limit".
std::string NotEnoughMemory(const std::string& budgetAdvice) {
    std::string text = "Not enough memory for this model or picture";
    if (!budgetAdvice.empty()) text += "; " + budgetAdvice;
    return text;
}

namespace {

// A package starts with its constant and a gzip header, all scrambled with one key byte: the key cancels out
// between bytes 1, 2 and 3 (0x1F, 0x8B, 8), whichever key it was made with. No model text starts so.
bool LooksLikePackage(const char* bytes, size_t size) {
    // Input shorter than 11 bytes is never taken for a package, so an empty standard input is
    // named .bod.
    if (size < 11) return false;
    const auto at = [bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Only XORs of byte pairs are compared, so the key drops out; with key 0x05, bytes 1 and 2 are
    // 0x1A and 0x8E, and 0x1A^0x8E equals 0x1F^0x8B. Byte 0 is not checked.
    return (at(1) ^ at(2)) == (0x1F ^ 0x8B) && (at(1) ^ at(3)) == (0x1F ^ 8);
}

}  // namespace

// A file argument is used as typed, and its existence is not checked here; only "-" creates the
// folder, and FromStandardInput is true exactly when it exists.
ModelInput::ModelInput(std::string argument) : argument_(std::move(argument)) {
    if (argument_ != "-") {
        path_ = argument_;
        return;
    }
    // The folder must exist before CopyStandardInput, which builds path_ inside it; the copy goes
    // when the folder is removed with this object.
    folder_ = std::make_unique<platform::TemporaryFolder>("vorlan-model-");
    CopyStandardInput();
}

void ModelInput::CopyStandardInput() {
    // The first piece decides the name; the rest is copied as it comes, never held whole.
    constexpr size_t kPiece = size_t(1) << 20;
    std::string piece(kPiece, '\0');
    // The kind is decided once, from this first read. At end of input ReadSome returns 0: the file
    // is still created, empty, and the loop below never runs.
    ssize_t got = platform::ReadSome(STDIN_FILENO, piece.data(), piece.size());
    if (got < 0) throw std::runtime_error("cannot read standard input: " + std::string(std::strerror(errno)));
    const bool package = LooksLikePackage(piece.data(), static_cast<size_t>(got));
    // The limits the loader sets on a file of each kind.
    const uint64_t limit = package ? kMaxModelFileBytes + (kMaxModelFileBytes >> 8) : kMaxModelFileBytes;
    path_ = folder_->Path() + (package ? "/stdin.pbd" : "/stdin.bod");
    // O_EXCL makes the open fail rather than reuse a file already at that name, and 0600 leaves
    // the copy to its owner; O_CLOEXEC keeps the descriptor out of child processes.
    platform::FileDescriptor out(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) throw std::runtime_error("cannot copy standard input: " + std::string(std::strerror(errno)));
    uint64_t total = 0;
    while (got > 0) {
        total += static_cast<uint64_t>(got);
        // The total is checked before each piece is written, so no more than the limit is ever
        // stored, and the message names "-" rather than the temporary path.
        if (total > limit) throw ModelDataError("The model file - is larger than " + std::to_string(limit) + " bytes");
        // write may store fewer bytes than asked, so the loop resumes at `written` until the whole
        // piece is out; EINTR retries, and 0 or any other error throws.
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(out.Get(), piece.data() + written, static_cast<size_t>(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("cannot copy standard input: " + std::string(std::strerror(errno)));
            written += n;
        }
        // The same buffer is refilled; a read of 0 ends the loop.
        got = platform::ReadSome(STDIN_FILENO, piece.data(), piece.size());
        if (got < 0) throw std::runtime_error("cannot read standard input: " + std::string(std::strerror(errno)));
    }
}

std::string ModelInput::DefaultTextureFolder() const {
    // For a file, this is the folder part of the argument as typed, so relative names stay
    // relative to the current folder; the temporary folder holds no textures, so standard input
    // uses "./".
    return FromStandardInput() ? std::string("./") : platform::ExtractFilePath(argument_);
}

std::string ModelInput::InMessages(std::string text) const {
    if (!FromStandardInput()) return text;
    // Every occurrence is replaced, with each search resuming one character past the last match;
    // for example "cannot open /tmp/vorlan-model-x/stdin.bod" becomes "cannot open -".
    for (size_t at = text.find(path_); at != std::string::npos; at = text.find(path_, at + 1))
        text.replace(at, path_.size(), argument_);
    return text;
}

LoadArguments ParseLoadArguments(const Arguments& args, bool takesJson) {
    LoadArguments parsed;
    std::optional<std::string> file;
    std::optional<std::string> textures;
    bool optionsEnded = false;
    // A single pass over the arguments. After "--", every argument, even one starting with "-", is
    // taken as the file; a lone "-" is not an option because the test needs more than one
    // character, so it becomes the file.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--textures") {
            // "--textures" as the last argument has no folder after it.
            if (i + 1 == args.size()) throw UsageError("--textures needs a folder");
            textures = args[++i];
        } else if (!optionsEnded && arg.rfind("--textures=", 0) == 0) {
            textures = arg.substr(std::strlen("--textures="));
        } else if (!optionsEnded && takesJson && arg == "--json") {
            parsed.json = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (file) {
            throw UsageError("more than one model file given");
        } else {
            file = arg;
        }
    }
    // Checked after the loop, so the file may come before or after the options.
    if (!file) throw UsageError("no model file given");
    parsed.file = *file;
    // Texture file names are the folder text plus the number: the folder must end with "/".
    if (textures) parsed.textureFolder = platform::IncludeTrailingSlash(*textures);
    return parsed;
}

LoadOutcome LoadIntoModel(const ModelInput& input, const std::string& textureFolder) {
    LoadOutcome outcome;
    // The model owner is made before reading, so Store() has a model to fall back on even when the
    // read raises; the timing covers read, install and error handling.
    outcome.model = std::make_unique<LoadedModel>();
    const auto start = std::chrono::steady_clock::now();
    // The viewer's load, read and then put in place, both here where the context is current.
    auto file = std::make_unique<ModelFile>();
    outcome.model->PrepareRead(*file);
    // Records each texture file the read asks for, with its slot and whether lstat finds it; a
    // symbolic link counts as present even when its target is missing. The lambda captures
    // `outcome` by reference.
    file->DecodeTexturesAfter([&outcome](const std::string& fileName, int32_t slot) {
        struct stat info;
        outcome.textureRequests.push_back({fileName, slot, lstat(fileName.c_str(), &info) == 0});
    });
    try {
        ReadOutcome read = ReadOutcome::Read;
        {
            // The inner block destroys the progress bar once the read is over, before Install
            // runs.
            ProgressBar progress("reading " + input.Name());
            ReadControl control;
            control.Progress = [&progress](uint64_t done, uint64_t total) { progress.Set(done, total); };
            read = ReadModelFile(*file, input.Path(),
                                 textureFolder.empty() ? input.DefaultTextureFolder() : textureFolder, control);
        }
        // result is set only here, so any exception leaves it empty, which ExitStatus reads as a
        // raised error.
        outcome.result = outcome.model->Install(std::move(*file), read);
    } catch (const ModelError& error) {
        outcome.error = input.InMessages(error.what());
        outcome.errorLine = error.LineNumber();
        // The file as read so far becomes `partial`, so Store() shows what was read until the
        // error.
        outcome.partial = std::move(file);
    } catch (const std::bad_alloc&) {
        outcome.error = NotEnoughMemory("");
        // After a failed allocation the half-read file is not kept: `partial` is a fresh, empty
        // file, and the message carries no budget advice.
        outcome.partial = std::make_unique<ModelFile>();
    } catch (const std::exception& error) {
        outcome.error = input.InMessages(error.what());
        outcome.partial = std::move(file);
    }
    // The hook pointed at the file and at `outcome`; a partial read is only looked at from here on.
    if (outcome.partial) outcome.partial->Store.Parser.TextureLoader = nullptr;
    // Measured after the catch blocks, so a failed load still reports its time.
    outcome.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

int ExitStatus(const LoadOutcome& outcome) {
    // No result means the load raised (status kExitRaised), false means the loader refused the
    // file (kExitRefused), and true means it loaded; the line suffix is added only for a positive
    // line number.
    if (!outcome.result) {
        Say(outcome.errorLine > 0 ? outcome.error + " (line " + std::to_string(outcome.errorLine) + ")"
                                  : outcome.error);
        return kExitRaised;
    }
    if (!*outcome.result) {
        Say(kReadErrorText);
        return kExitRefused;
    }
    return kExitLoaded;
}

std::unique_ptr<HeadlessContext> MakeContext() {
    // Any std::exception from the constructor becomes a message and a null result, so callers test
    // for null instead of catching.
    try {
        return std::make_unique<HeadlessContext>();
    } catch (const std::exception& error) {
        Say(std::string("no OpenGL context: ") + error.what());
        return nullptr;
    }
}

bool IsModelFileName(const std::string& name) {
    const std::string ext = convert::LowerExtension(name);
    // The comparison uses the lower-cased extension, so "A.BOD" matches too.
    return ext == ".bod" || ext == ".pbd";
}

namespace {
bool IsFolder(const std::string& path) {
    struct stat info {};
    // "-" is never a folder, even if a folder of that name exists, and a failed stat counts as not
    // a folder.
    return path != "-" && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

bool OutputIsFolder(const std::string& output, const std::vector<std::string>& inputs) {
    const bool folderInput = std::any_of(inputs.begin(), inputs.end(), IsFolder);
    // A single file with "-o out.png" gives false; a single file with an existing folder "pics" as
    // output gives true, with one output per input.
    const bool wanted = inputs.size() > 1 || folderInput || IsFolder(output);
    if (wanted && output == "-") throw UsageError("several outputs cannot go to standard output");
    // A folder output that does not exist yet is refused rather than created.
    if (wanted && !IsFolder(output))
        throw UsageError("several inputs, or a folder, need -o FOLDER, an existing folder; " + output + " is none");
    return wanted;
}

std::vector<BatchItem> PlanBatch(const std::vector<std::string>& inputs, const std::string& folder,
                                 bool (*accept)(const std::string&), const std::string& extension) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        // "-" alone is allowed; among others it is refused.
        if (input == "-" && inputs.size() > 1)
            throw UsageError("standard input holds one model; it cannot be one of several inputs");
        // Anything that is not a folder is added unchecked; a missing file fails later, when it is
        // loaded.
        if (!IsFolder(input)) {
            files.push_back(input);
            continue;
        }
        std::vector<std::string> found;
        std::error_code error;
        // The error_code form lets a listing failure be reported after the loop with the folder's
        // name; only regular files that `accept` takes are kept.
        for (const auto& entry : std::filesystem::directory_iterator(input, error)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && accept(name)) found.push_back(platform::IncludeTrailingSlash(input) + name);
        }
        if (error) throw std::runtime_error("cannot list the folder " + input + ": " + error.message());
        // Files are sorted within each folder, while the inputs keep the order they were given in.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    std::vector<BatchItem> items;
    std::set<std::string> outputs;
    for (const std::string& file : files) {
        // Output names use the file name only, so "a/x.bod" and "b/x.bod" both map to "x" plus the
        // extension, and the set refuses the second; "-" is named "stdin".
        const std::string name = platform::ExtractFileName(file == "-" ? std::string("stdin") : file);
        const std::string output = platform::IncludeTrailingSlash(folder) + platform::ChangeFileExt(name, extension);
        if (!outputs.insert(output).second) throw UsageError("two inputs would write the same output " + output);
        items.push_back({file, output});
    }
    return items;
}

std::string DescribeError(const std::exception& error) {
    const auto* modelError = dynamic_cast<const ModelError*>(&error);
    // Same " (line N)" form as ExitStatus; errors that are not ModelError, or have no positive
    // line, are returned as their bare text.
    if (!modelError || modelError->LineNumber() <= 0) return error.what();
    return std::string(error.what()) + " (line " + std::to_string(modelError->LineNumber()) + ")";
}

std::string FormatMs(double milliseconds) {
    char text[32];
    // One decimal, rounded by printf: 12.345 gives "12.3".
    std::snprintf(text, sizeof text, "%.1f", milliseconds);
    return text;
}

bool TakeValue(const Arguments& args, size_t& i, const char* name, std::string& value) {
    const std::string& arg = args[i];
    const size_t length = std::strlen(name);
    // Matches `name` as a prefix and then checks what follows: for "--size", "--size" takes the
    // next argument, "--size=8x8" gives "8x8", and "--sizes" returns false with i unchanged.
    if (arg.compare(0, length, name) != 0) return false;
    if (arg.size() == length) {
        if (i + 1 == args.size()) throw UsageError(std::string(name) + " needs a value");
        value = args[++i];
        return true;
    }
    // Without this check, "--sizes" would be read as "--size" followed by a value.
    if (arg[length] != '=') return false;
    value = arg.substr(length + 1);
    return true;
}

}  // namespace vorlan::tool
