// export [IN] OUT: the model as the viewer draws it, in the format OUT's extension names.
#include "CommandArguments.h"
#include "Commands.h"
#include "ExportModel.h"
#include "Platform.h"
#include "ToolCommon.h"

#include <cstdio>

namespace vorlan::tool {

int RunExport(const Arguments& args) {
    const SplitArguments split = SplitCommandArguments(args, {"--textures"}, {"--verbose"});
    if (split.positional.empty() || split.positional.size() > 2)
        throw UsageError(
            "export takes a model file and an output file (or only an output file for the built-in model)");
    const bool builtIn = split.positional.size() == 1;
    const std::string& output = split.positional.back();
    const auto format = convert::ExportFormatFor(output);
    if (!format)
        throw UsageError("cannot tell the format of " + output + " from its extension; export writes " +
                         convert::ExportExtensions());

    convert::DrawnModel model;
    if (builtIn) {
        model = convert::BuiltInDrawnModel();
    } else {
        const std::string& input = split.positional.front();
        const std::string* textures = split.value("--textures");
        const std::string folder =
            textures ? platform::IncludeTrailingSlash(*textures) : platform::ExtractFilePath(input);
        try {
            if (!convert::LoadDrawnModel(input, folder, model)) {
                std::fprintf(stderr, "%s\n", kReadErrorText);
                return kExitRefused;
            }
        } catch (const ModelError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return kExitRaised;
        }
    }

    convert::InputFiles inputs;
    for (const std::string& file : model.ReadFiles) inputs.Add(file);
    const convert::ExportReport report = convert::ExportDrawnModel(model, output, *format, inputs);
    if (split.flag("--verbose")) {
        std::printf("Triangles: %zu\nMaterials: %zu\nTextures: %zu\nWritten:\n", report.Triangles, report.Materials,
                    report.Textures);
        for (const std::string& file : report.Files) std::printf("  %s\n", file.c_str());
        std::printf("Not carried over (no equivalent in this format):\n");
        for (const std::string& line : report.NoEquivalent) std::printf("  - %s\n", line.c_str());
    }
    return kExitLoaded;
}

}  // namespace vorlan::tool
