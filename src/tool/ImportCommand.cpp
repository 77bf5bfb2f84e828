// import IN OUT.bod|OUT.pbd: any model Assimp reads, as a model file the viewer loads; several models, or a
// folder of them, into a folder with -o.
#include "CommandArguments.h"
#include "Commands.h"
#include "ConvertFiles.h"
#include "ImportModel.h"
#include "Progress.h"
#include "ToolCommon.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace vorlan::tool {
namespace {

// The formats people bring most often; Assimp reads more, and those are imported by naming their files.
constexpr const char* kImportExtensions[] = {"obj", "gltf", "glb", "stl", "ply", "fbx", "dae", "3ds",
                                             "3mf", "off",  "x",   "lwo", "ase", "ac",  "ms3d"};

// Compares convert::LowerExtension's result with "." followed by each listed name. Only batch
// planning uses this, to choose files inside folders.
bool IsImportFileName(const std::string& name) {
    const std::string ext = convert::LowerExtension(name);
    for (const char* known : kImportExtensions)
        if (ext == std::string(".") + known) return true;
    return false;
}

// Imports one file; the exit status, the failure (if any) on stderr, naming the input in a batch.
int ImportOne(const std::string& input, const std::string& output, const convert::ImportOptions& options, bool verbose,
              bool batch) {
    // `report` is declared outside the try block because it is used after the exceptions are
    // handled.
    convert::ImportReport report;
    try {
        ProgressBar progress("importing " + input);
        report = convert::ImportModel(input, output, options);
    } catch (const std::bad_alloc&) {
        Say((batch ? input + ": " : std::string()) + NotEnoughMemory(""));
        return kExitRaised;
    } catch (const std::exception& error) {
        // A single import passes every non-memory error on to the caller. A batch reports the
        // error with the input's name and moves on.
        if (!batch) throw;
        Say(input + ": " + error.what());
        return kExitRaised;
    }
    // The "input -> output" line is printed only after the import succeeded.
    if (batch) std::printf("%s -> %s\n", input.c_str(), output.c_str());
    if (verbose) {
        std::printf(
            "Triangles: %zu\nVertices: %zu\nMaterials: %zu\nTextures: %zu\nScale: %.9g model units a source unit\n",
            report.Triangles, report.Vertices, report.Materials, report.Textures, report.Scale);
        std::printf("Written:\n");
        for (const std::string& file : report.Files) std::printf("  %s\n", file.c_str());
        // The heading appears only when there are notes. Without --verbose, only the short NotKept
        // summary is printed.
        if (!report.Notes.empty()) std::printf("Not carried over:\n");
        for (const std::string& note : report.Notes) std::printf("  - %s\n", note.c_str());
    } else if (!report.NotKept.empty()) {
        std::string line;
        // The kinds are joined with ", ", for example "normals, animation".
        for (const std::string& kind : report.NotKept) line += (line.empty() ? "" : ", ") + kind;
        std::printf("Not carried over: %s (--verbose for details)\n", line.c_str());
    }
    return kExitLoaded;
}

}  // namespace

// Every name, the last one included, is followed by "\n".
std::string ImportFormatNames() {
    std::string names;
    for (const char* known : kImportExtensions) names += std::string(known) + "\n";
    return names;
}

// There are two forms: IN OUT.bod|OUT.pbd, or many models or folders into a folder with -o.
int RunImport(const Arguments& args) {
    const SplitArguments split = SplitCommandArguments(
        args, {"--scale", "--key", "--memory", "--format", "-o", "--output"}, {"--verbose", "--list-formats"});
    if (split.flag("--list-formats")) {
        std::fputs(ImportFormatNames().c_str(), stdout);
        return kExitLoaded;
    }
    const std::string* folder = split.value("-o") ? split.value("-o") : split.value("--output");
    std::vector<std::string> positional = split.positional;
    if (folder && positional.empty()) throw UsageError("no model file given");
    // When -o is not a folder, it becomes the output file of a single import.
    if (folder && !OutputIsFolder(*folder, positional)) {
        // One model to a named file, as without -o.
        positional.push_back(*folder);
        folder = nullptr;
    }
    std::string ext;
    if (folder) {
        const std::string* format = split.value("--format");
        // A batch writes .bod unless --format names pbd. Any other name is refused, and reaching
        // that message implies --format was given, since the default passes the check.
        ext = format ? "." + *format : std::string(".bod");
        if (ext != ".bod" && ext != ".pbd") throw UsageError("--format takes bod or pbd, not '" + *format + "'");
    } else {
        if (positional.size() != 2)
            throw UsageError("import takes a source model and an output .bod or .pbd file, or models and -o FOLDER");
        // A single import takes its format from the output file's extension. A --format that is
        // also given must name the same one.
        ext = convert::LowerExtension(positional[1]);
        if (ext != ".bod" && ext != ".pbd") throw UsageError("import writes .bod or .pbd files, not " + positional[1]);
        if (split.value("--format") && "." + *split.value("--format") != ext)
            throw UsageError("the extension of " + positional[1] + " names another format than --format");
    }

    convert::ImportOptions options;
    options.Key = ParseKey(split.value("--key"));
    if (const std::string* scale = split.value("--scale")) {
        double value = 0;
        // Zero, negative, infinite and NaN scales are refused.
        if (!ParseNumber(*scale, value) || !std::isfinite(value) || value <= 0)
            throw UsageError("--scale takes a positive number of model units for one source unit, not '" + *scale +
                             "'");
        options.Scale = value;
    }
    if (const std::string* memory = split.value("--memory")) {
        uint64_t mebibytes = 0;
        // The budget is taken in MiB, from 64 to 1048576. It is shifted by 20 to get bytes, so 512
        // becomes 536870912.
        if (!ParseNumber(*memory, mebibytes) || mebibytes < 64 || mebibytes > (uint64_t(1) << 20))
            throw UsageError("--memory takes the importer's memory budget in MiB, 64 to 1048576, not '" + *memory +
                             "'");
        options.Budget.MemoryBytes = mebibytes << 20;
    }
    // This check comes after `ext` is settled. In a batch, `ext` comes from --format, so --key
    // there also needs "--format pbd".
    if (split.value("--key") && ext != ".pbd") throw UsageError("--key is for .pbd packages only");
    const bool verbose = split.flag("--verbose");

    if (!folder) return ImportOne(positional[0], positional[1], options, verbose, false);
    int status = kExitLoaded;
    // All planned files are imported even after a failure. The status kept is the first one that
    // is not kExitLoaded.
    for (const BatchItem& item : PlanBatch(positional, *folder, IsImportFileName, ext)) {
        const int one = ImportOne(item.input, item.output, options, verbose, true);
        if (status == kExitLoaded) status = one;
    }
    return status;
}

}  // namespace vorlan::tool
