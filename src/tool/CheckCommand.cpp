// check FILE: every problem of a model file at its line; exit 0 when the viewer would load it cleanly.
#include "CheckModel.h"
#include "CommandArguments.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Platform.h"
#include "ToolCommon.h"

#include <cstdio>

namespace vorlan::tool {

// The exit status depends only on report.LoadsCleanly(), not on the number of errors or warnings.
// Both the JSON and the text output end with that same verdict.
int RunCheck(const Arguments& args) {
    // --textures takes a value and --json is a flag, and either may come before or after the file
    // name. Any other option is a UsageError.
    const SplitArguments split = SplitCommandArguments(args, {"--textures"}, {"--json"});
    if (split.positional.empty()) throw UsageError("no model file given");
    if (split.positional.size() > 1) throw UsageError("more than one model file given");
    // ModelInput gives two names: Name() is the one shown in every line of output, and Path() is
    // what the checker reads. InMessages later rewrites the checker's messages for that input.
    const ModelInput input(split.positional[0]);
    const std::string& file = input.Name();
    const std::string* textures = split.value("--textures");
    // A --textures folder gets a trailing slash added. Without the option, the input's own default
    // texture folder is used.
    const std::string folder = textures ? platform::IncludeTrailingSlash(*textures) : input.DefaultTextureFolder();

    convert::CheckReport report = convert::CheckModelFile(input.Path(), folder);
    // The messages are rewritten in place, before the counts and either output form, so JSON and
    // text show the same wording.
    for (convert::Problem& problem : report.Problems) problem.Message = input.InMessages(problem.Message);
    // Every problem that is not an error counts as a warning. For example, 5 problems of which 2
    // are errors give 3 warnings.
    const size_t errors = report.Errors(), warnings = report.Problems.size() - errors;
    if (split.flag("--json")) {
        JsonWriter json(stdout);
        // The object is built by hand from raw pieces. The fields come in a fixed order, separated
        // by ",\n", so each top-level field starts its own line.
        json.raw("{");
        json.key("format"), json.number(kJsonFormat), json.raw(",\n");
        json.key("file"), json.string(file), json.raw(",\n");
        json.key("loads"), json.raw(report.LoadsCleanly() ? "true" : "false"), json.raw(",\n");
        json.key("errors"), json.number(static_cast<int64_t>(errors)), json.raw(",\n");
        json.key("warnings"), json.number(static_cast<int64_t>(warnings)), json.raw(",\n");
        json.key("problems"), json.raw("[");
        for (size_t i = 0; i < report.Problems.size(); ++i) {
            const convert::Problem& p = report.Problems[i];
            // The first problem is preceded by a newline and each later one by ",\n", so every
            // problem is one line of the form {line, severity, kind, message}.
            json.raw(i ? ",\n  {" : "\n  {");
            json.key("line"), json.number(static_cast<int64_t>(p.Line)), json.raw(", ");
            json.key("severity"), json.raw(p.Error ? "\"error\"" : "\"warning\""), json.raw(", ");
            json.key("kind"), json.string(p.Kind), json.raw(", ");
            json.key("message"), json.string(p.Message);
            json.raw("}");
        }
        // An empty list closes on the same line as "[]}". Otherwise the closing bracket gets a
        // line of its own.
        json.raw(report.Problems.empty() ? "]}\n" : "\n]}\n");
        json.flush();
    } else {
        for (const convert::Problem& p : report.Problems) {
            const std::string where = p.Line ? file + ":" + std::to_string(p.Line) : file;
            std::printf("%s: %s: %s [%s]\n", where.c_str(), p.Error ? "error" : "warning", p.Message.c_str(),
                        p.Kind.c_str());
        }
        // Singular or plural by count: "1 error, 0 warnings" or "2 errors, 1 warning".
        std::printf("%s: %zu error%s, %zu warning%s; %s\n", file.c_str(), errors, errors == 1 ? "" : "s", warnings,
                    warnings == 1 ? "" : "s",
                    report.LoadsCleanly() ? "the viewer loads it" : "the viewer does not load it cleanly");
    }
    return report.LoadsCleanly() ? kExitLoaded : kExitRaised;
}

}  // namespace vorlan::tool
