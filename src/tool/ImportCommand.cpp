// import IN OUT.bod|OUT.pbd: any model Assimp reads, as a model file the viewer loads.
#include "CommandArguments.h"
#include "Commands.h"
#include "ConvertFiles.h"
#include "ImportModel.h"
#include "ToolCommon.h"

#include <cmath>
#include <cstdio>

namespace vorlan::tool {

int RunImport(const Arguments& args) {
    const SplitArguments split = SplitCommandArguments(args, {"--scale", "--key", "--memory"}, {"--verbose"});
    if (split.positional.size() != 2) throw UsageError("import takes a source model and an output .bod or .pbd file");
    const std::string& input = split.positional[0];
    const std::string& output = split.positional[1];
    const std::string ext = convert::LowerExtension(output);
    if (ext != ".bod" && ext != ".pbd") throw UsageError("import writes .bod or .pbd files, not " + output);

    convert::ImportOptions options;
    options.Key = ParseKey(split.value("--key"));
    if (const std::string* scale = split.value("--scale")) {
        double value = 0;
        if (!ParseNumber(*scale, value) || !std::isfinite(value) || value <= 0)
            throw UsageError("--scale takes a positive number of model units for one source unit, not '" + *scale +
                             "'");
        options.Scale = value;
    }
    if (const std::string* memory = split.value("--memory")) {
        uint64_t mebibytes = 0;
        if (!ParseNumber(*memory, mebibytes) || mebibytes < 64 || mebibytes > (uint64_t(1) << 20))
            throw UsageError("--memory takes the importer's memory budget in MiB, 64 to 1048576, not '" + *memory +
                             "'");
        options.Budget.MemoryBytes = mebibytes << 20;
    }
    if (split.value("--key") && ext != ".pbd") throw UsageError("--key is for .pbd packages only");

    const convert::ImportReport report = convert::ImportModel(input, output, options);
    if (split.flag("--verbose")) {
        std::printf(
            "Triangles: %zu\nVertices: %zu\nMaterials: %zu\nTextures: %zu\nScale: %.9g model units a source unit\n",
            report.Triangles, report.Vertices, report.Materials, report.Textures, report.Scale);
        std::printf("Written:\n");
        for (const std::string& file : report.Files) std::printf("  %s\n", file.c_str());
        if (!report.Notes.empty()) std::printf("Not carried over:\n");
        for (const std::string& note : report.Notes) std::printf("  - %s\n", note.c_str());
    } else if (!report.NotKept.empty()) {
        std::string line;
        for (const std::string& kind : report.NotKept) line += (line.empty() ? "" : ", ") + kind;
        std::printf("Not carried over: %s (--verbose for details)\n", line.c_str());
    }
    return kExitLoaded;
}

}  // namespace vorlan::tool
