// export [IN] OUT: the model as the viewer draws it, in the format OUT's extension (or --format) names; several
// models, or a folder of them, into a folder with -o.
#include "CommandArguments.h"
#include "Commands.h"
#include "ExportModel.h"
#include "Platform.h"
#include "Progress.h"
#include "PictureOutput.h"
#include "ToolCommon.h"

#include <cstdio>
#include <new>

namespace vorlan::tool {

namespace {

// Shared by every ExportOne call of one run. `textures` points into the SplitArguments held by
// RunExport.
struct ExportSettings {
    const std::string* textures = nullptr;  // --textures, or null
    bool verbose = false;
    bool batch = false;  // messages name their input; a line for each model written
};

// A format is looked up by the same rule as an output file's extension. For example, "obj" is
// asked as "x.obj", so --format accepts exactly the names that ExportFormatNames lists.
std::optional<convert::ExportFormat> FormatNamed(const std::string& name) {
    return convert::ExportFormatFor("x." + name);
}

// The name --format takes for a format: its extension without the dot.
std::string ExportFormatNameOf(convert::ExportFormat format) {
    // The names come one per line. The first name whose lookup gives `format` is returned, and ""
    // is returned when none does.
    const std::string names = ExportFormatNames();
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find('\n', at);
        std::string name = names.substr(at, end - at);
        if (FormatNamed(name) == format) return name;
        at = end + 1;
    }
    return "";
}

// Exports one model (input "" for the built-in one) to `output`, "-" for standard output. The exit status;
// the failure, if any, on stderr.
int ExportOne(const std::string& inputName, const std::string& output, convert::ExportFormat format,
              const ExportSettings& settings) {
    // In a batch, each failure message is prefixed with its input's name, so messages from several
    // models can be told apart.
    const auto fail = [&](const std::string& text, int status) {
        Say(settings.batch ? inputName + ": " + text : text);
        return status;
    };
    // `input` is declared outside the try block so that the std::exception handler can still word
    // its message through InMessages.
    std::optional<ModelInput> input;
    try {
        ProgressBar progress("exporting " + (inputName.empty() ? std::string("the built-in model") : inputName));
        convert::DrawnModel model;
        // An empty input name selects the built-in model, which is not read from any file.
        if (inputName.empty()) {
            model = convert::BuiltInDrawnModel();
        } else {
            input.emplace(inputName);
            const std::string folder =
                settings.textures ? platform::IncludeTrailingSlash(*settings.textures) : input->DefaultTextureFolder();
            // An unreadable model ends with kExitRefused, unlike the other failures here, which
            // give kExitRaised.
            if (!convert::LoadDrawnModel(input->Path(), folder, model)) return fail(kReadErrorText, kExitRefused);
        }
        convert::InputFiles inputs;
        // Every file the model was read from is passed to the exporter together with the model.
        for (const std::string& file : model.ReadFiles) inputs.Add(file);

        // Standard output gets the one file of a one-file format, written first into a folder of our own.
        std::optional<platform::TemporaryFolder> staging;
        std::string target = output;
        // For "-", the export first goes into a temporary folder as "model.<ext>" and is copied to
        // standard output afterwards.
        if (output == "-") {
            staging.emplace("vorlan-model-");
            target = staging->Path() + "/model." + ExportFormatNameOf(format);
        }
        const convert::ExportReport report = convert::ExportDrawnModel(model, target, format, inputs);
        progress.Set(1, 1);
        if (staging) {
            // The number of files is known only after the export, so a format that writes several
            // files is refused at this point.
            if (report.Files.size() != 1)
                return fail("this format writes several files; it cannot go to standard output", kExitRaised);
            // The staged file is read whole, with a limit of 1 << 40 bytes (1 TiB).
            const std::string bytes = convert::ReadWholeFile(report.Files.front(), uint64_t(1) << 40, "");
            std::string error;
            if (!WriteStandardOutput(bytes, error)) return fail(error, kExitRaised);
        }
        if (settings.verbose) {
            // The report goes to stderr, as messages, when the model itself goes to stdout.
            const auto say = [&output](const std::string& line) {
                // When the model goes to stdout, the report goes to stderr through Say, so it does
                // not mix with the model's bytes.
                if (output == "-")
                    Say(line);
                else
                    std::printf("%s\n", line.c_str());
            };
            say("Triangles: " + std::to_string(report.Triangles));
            say("Materials: " + std::to_string(report.Materials));
            say("Textures: " + std::to_string(report.Textures));
            say("Written:");
            // For standard output, "-" is listed instead of the temporary path, which is gone once
            // the command ends.
            for (const std::string& file : report.Files) say("  " + (output == "-" ? std::string("-") : file));
            say("Not carried over (no equivalent in this format):");
            for (const std::string& line : report.NoEquivalent) say("  - " + line);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory fails only this model, so the rest of a batch still runs.
        return fail(NotEnoughMemory(""), kExitRaised);
    } catch (const UsageError&) {
        // A usage error is passed on to the caller unchanged instead of being reported as this
        // model's failure.
        throw;
    } catch (const std::exception& error) {
        return fail(input ? input->InMessages(DescribeError(error)) : DescribeError(error), kExitRaised);
    }
    // In a batch, each successful model gets an "input -> output" line on stdout.
    if (settings.batch) std::printf("%s -> %s\n", inputName.c_str(), output.c_str());
    return kExitLoaded;
}

}  // namespace

// There are two forms: one model to a file (or "-"), and many models or folders into a folder with
// -o.
int RunExport(const Arguments& args) {
    const SplitArguments split =
        SplitCommandArguments(args, {"--textures", "--format", "-o", "--output"}, {"--verbose", "--list-formats"});
    // --list-formats is answered before any other argument is checked.
    if (split.flag("--list-formats")) {
        std::fputs(ExportFormatNames().c_str(), stdout);
        return kExitLoaded;
    }
    std::optional<convert::ExportFormat> asked;
    if (const std::string* name = split.value("--format")) {
        asked = FormatNamed(*name);
        if (!asked) throw UsageError("--format takes one of " + convert::ExportExtensions() + " (without the dot)");
    }
    ExportSettings settings;
    settings.textures = split.value("--textures");
    settings.verbose = split.flag("--verbose");
    // When both -o and --output are given, -o wins.
    const std::string* folder = split.value("-o") ? split.value("-o") : split.value("--output");

    std::vector<std::string> positional = split.positional;
    if (folder && split.positional.empty()) throw UsageError("no model file given");
    // When OutputIsFolder says the -o target is not a folder, it is treated as the output file of
    // a single export.
    if (folder && !OutputIsFolder(*folder, split.positional)) {
        // One model to a named file, as without -o.
        positional.push_back(*folder);
        folder = nullptr;
    }
    if (folder) {
        // In a batch, output names are built from the folder and the format's extension, so the
        // format cannot be inferred from an extension.
        if (!asked) throw UsageError("a folder of exports needs --format");
        settings.batch = true;
        int status = kExitLoaded;
        const std::string extension = "." + ExportFormatNameOf(*asked);
        // Every planned model is exported even after a failure. The status kept is the first one
        // that is not kExitLoaded.
        for (const BatchItem& item : PlanBatch(split.positional, *folder, IsModelFileName, extension)) {
            const int one = ExportOne(item.input, item.output, *asked, settings);
            if (status == kExitLoaded) status = one;
        }
        return status;
    }

    // Either one positional (output only, built-in model) or two (input and output).
    if (positional.empty() || positional.size() > 2)
        throw UsageError(
            "export takes a model file and an output file (or only an output file for the built-in model), or "
            "models and -o FOLDER");
    const std::string& output = positional.back();
    // "-" has no extension, so for standard output only --format can name the format.
    const std::optional<convert::ExportFormat> named = output == "-" ? std::nullopt : convert::ExportFormatFor(output);
    // When --format and the extension both name a format, they must agree. For example, "--format
    // obj out.stl" is refused.
    if (asked && named && *asked != *named)
        throw UsageError("the extension of " + output + " names another format than --format");
    if (!asked && !named)
        throw UsageError("cannot tell the format of " + output + " from its extension; export writes " +
                         convert::ExportExtensions() + " (--format names one for standard output)");
    // With a single positional, the input is "", which means the built-in model.
    const std::string input = positional.size() == 2 ? positional.front() : std::string();
    return ExportOne(input, output, asked ? *asked : *named, settings);
}

}  // namespace vorlan::tool
