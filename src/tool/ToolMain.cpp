// vorlan-model: the model library on the command line. Every command that loads a model does it as the viewer
// does (read the file, then put it into an OpenGL context: a headless one here).
//
// Each sub-command is one row of kCommands: its usage lines, its summary, its help and its function. The
// program's help, each command's --help and the manual page (help --all, through help2man) are all made from
// these rows, so they cannot say different things.
#include "Commands.h"
#include "DisplayOptions.h"
#include "ExportModel.h"
#include "ToolCommon.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace vorlan::tool {
namespace {

// One row per sub-command. The program help, each command's --help and the manual all read these
// same fields, and options and notes are functions, so their text is built from other tables each
// time it is shown.
struct Command {
    const char* name;
    const char* usage;    // the forms of the arguments after the command's name, one a line
    const char* summary;  // one line for the list of commands
    // What --help shows under the usage, in help2man's layout: a paragraph that says what the command does,
    // the options as entries ("  TERM  description", the description two spaces or more away), and notes.
    const char* description;
    // Returns option lines already laid out by FormatOptions; RunHelp appends the --help entry
    // itself.
    std::string (*options)();
    std::string (*notes)();
    // Gets the arguments after the command's name; a UsageError it raises becomes exit status 64
    // in RunCommand.
    int (*run)(const Arguments& args);
};

struct OptionEntry {
    std::string term;  // "--size WxH"
    std::string text;  // what it does, one sentence without line breaks
};

// Options in help2man's layout: the description two spaces after the term at one column, continued at that
// column (help2man takes a line indented otherwise for a new paragraph); a longer term stands on a line of its own.
std::string FormatOptions(const std::vector<OptionEntry>& entries) {
    // Descriptions start at column 19, and each output line is kept to about 110 characters where
    // the spaces allow.
    constexpr size_t kColumn = 19, kWidth = 110;
    std::string out;
    for (const OptionEntry& entry : entries) {
        std::string line = "  " + entry.term;
        // A term that cannot leave two spaces before column 19 stands alone: "  --time-limit
        // SECONDS" (22 characters) gets its own line, and its description starts on the next line
        // at column 19.
        if (line.size() + 2 > kColumn) {
            out += line + "\n";
            line.clear();
        }
        // Pads the short term line out to the column, or, after clear(), makes 19 spaces.
        line.resize(kColumn, ' ');
        size_t start = 0;
        while (start < entry.text.size()) {
            size_t end = entry.text.size();
            // A remainder longer than 91 characters (110 − 19) breaks at the last space at or
            // before start + 91; if there is none after start, it breaks at the next space, so an
            // overlong word runs past the width rather than being cut.
            if (end - start > kWidth - kColumn) {
                end = entry.text.rfind(' ', start + kWidth - kColumn);
                if (end == std::string::npos || end <= start) end = entry.text.find(' ', start + 1);
                if (end == std::string::npos) end = entry.text.size();
            }
            out += line + entry.text.substr(start, end - start) + "\n";
            line.assign(kColumn, ' ');
            // Skips the space at the break; on the last piece end equals the size, so start passes
            // it and the loop stops.
            start = end + 1;
        }
    }
    return out;
}

OptionEntry TexturesOption() {
    return {"--textures DIR",
            "folder of the texture files (NUMBER.jpg); default: the model file's folder, or the "
            "current folder for a model read from standard input"};
}
OptionEntry HelpOption() { return {"-h, --help", "show this help and exit"}; }

std::string InfoOptions() {
    return FormatOptions({{"--json", "the summary as one JSON object (\"vorlan-model help --all\" lists its fields)"},
                          TexturesOption()});
}
std::string DumpOptions() { return FormatOptions({TexturesOption()}); }
std::string CheckOptions() { return FormatOptions({{"--json", "the report as one JSON object"}, TexturesOption()}); }

// --mode and the display options' flags, as the option table names them.
OptionEntry ModeOption() {
    std::string names, byDefault;
    // Names are joined with "|", and the default is the mode whose Text equals
    // kDefaultDrawingMode, shown by its ToolName.
    for (const DrawingMode& mode : kDrawingModes) {
        names += (names.empty() ? "" : "|") + std::string(mode.ToolName);
        if (std::string_view(mode.Text) == kDefaultDrawingMode) byDefault = mode.ToolName;
    }
    return {std::string(kDrawingModeToolOption) + " " + names, "drawing mode, default " + byDefault};
}
OptionEntry SwitchesOption() {
    std::string flags;
    for (const SwitchOption& option : kSwitchOptions)
        if (option.ToolFlag) flags += (flags.empty() ? "" : ", ") + std::string(option.ToolFlag);
    return {flags, "the display options of the viewer's panel"};
}

std::string RenderOptions() {
    return FormatOptions({
        {"-o, --output OUT",
         "the picture: a .png or .jpg file, - for standard output, or a folder for one picture "
         "a model"},
        {"--format png|jpeg",
         "the picture's format where the output's name cannot say (standard output, a folder); "
         "default png"},
        {"--size WxH", "picture size, default 800x600"},
        ModeOption(),
        SwitchesOption(),
        {"--background 0xBBGGRR", "background colour, default 0xBF8080"},
        {"--turn DX,DY", "a left-button drag of DX, DY pixels before the frame"},
        {"--distance D", "eye distance of the outside view, 1 to 25, default 20"},
        {"--fit", "move the model into the middle of the picture and let it fill it, as the thumbnails do"},
        {"--alpha", "transparent background, RGBA picture (PNG only)"},
        {"--time-limit SECONDS", "stop a model that takes longer to read and draw; no limit by default"},
        {"--memory-limit MIB", "the most memory a model may take; no limit by default"},
        TexturesOption(),
        {"--times", "print the load, frame and encoding times on stderr"},
    });
}

std::string ThumbnailOptions() {
    return FormatOptions({
        {"-s, --size SIZE", "the side of the square picture in pixels, 1 to 8192"},
        {"-o, --output FOLDER", "the folder for the pictures of several models, one PNG a model"},
        {"--time-limit SECONDS", "stop a model that takes longer to read and draw, default 10"},
        {"--memory-limit MIB", "the most memory a model may take, default 1024"},
    });
}

std::string ExportOptions() {
    std::string names = ExportFormatNames();
    // ExportFormatNames gives one name per line with a final newline; turning newlines into spaces
    // and dropping the last character turns "glb\ngltf\n" into "glb gltf".
    std::replace(names.begin(), names.end(), '\n', ' ');
    names.pop_back();
    return FormatOptions({
        {"--format FORMAT", "one of: " + names +
                                "; for standard output and folders (a file's own extension names "
                                "its format)"},
        {"-o, --output FOLDER", "the folder for several models, one file a model named after it"},
        TexturesOption(),
        {"--verbose", "list the files written and what the other format cannot hold"},
        {"--list-formats", "print the format names, one a line"},
    });
}

std::string ImportOptions() {
    return FormatOptions({
        {"--scale S", "model units for one source unit (default: the largest coordinate becomes 8388607)"},
        {"--key K", "scramble a .pbd package with key K, 0 to 255, default 0"},
        {"--memory MIB",
         "the importer's memory budget in MiB, 64 to 1048576, default 1024; it runs in a child "
         "process that stops at that budget, 60 s of processor time or 120 s"},
        {"-o, --output FOLDER", "the folder for several models, one file a model named after it"},
        {"--format bod|pbd", "the kind of file written into the folder, default bod"},
        {"--verbose", "list the files written and what the model file cannot hold"},
        {"--list-formats", "print the extensions a folder given to import is searched for"},
    });
}

std::string PackOptions() {
    return FormatOptions({{"--key K", "the package key, 0 to 255 (or 0x00 to 0xFF), default 0"}});
}
std::string NoOptions() { return ""; }

std::string NoNotes() { return ""; }
std::string BatchNote() {
    return "Several models, or a folder of them, go into the folder given with -o, one output a model named after\n"
           "it. A model that fails is reported on a line of its own and the others go on; the exit status is then\n"
           "that of the first failure.";
}
// A budget that runs out stops the process: a read cannot be stopped halfway for the next model to be drawn.
std::string PictureBatchNote() {
    // Appended to the shared batch note, on the same paragraph.
    return BatchNote() + " A model that runs out of its time or memory budget while it is drawn ends the run.";
}
std::string DumpNote() {
    return "Numbers are written in the shortest form that reads back to the same float or double; NaN and\n"
           "infinities as the strings \"NaN\", \"Infinity\", \"-Infinity\"; bytes of a text that are not UTF-8 as\n"
           "the escapes \\udc80..\\udcff.";
}

// The order here is the order of the command list in the help and of the sections in the manual;
// FindCommand takes the first row whose name matches.
const Command kCommands[] = {
    {"info", "[--json] [--textures DIR] FILE|-", "load a model and print a short summary",
     "Loads a model as the viewer does and prints a short summary: triangles, vertices, materials, texture\n"
     "numbers, the texture files that are missing, the extent and the load time.",
     InfoOptions, NoNotes, RunInfo},
    {"dump", "[--textures DIR] FILE|-", "load a model and print the whole model store as JSON",
     "Loads a model and prints the whole model store as JSON, one record a line, so that two dumps compare\n"
     "line by line. A load that fails still prints what was read until then.",
     DumpOptions, DumpNote, RunDump},
    {"render", "[OPTIONS] [FILE|-] -o OUT|-\n[OPTIONS] FILE|FOLDER... -o FOLDER",
     "draw the model (or the built-in one) as the viewer does",
     "Draws a model (without FILE the built-in one) as the viewer draws it, with the viewer's start-up\n"
     "settings unless options say otherwise, and writes the picture as PNG or JPEG.",
     RenderOptions, PictureBatchNote, RunRender},
    {"thumbnail", "-s SIZE [OPTIONS] [--] INPUT OUTPUT\n-s SIZE [OPTIONS] INPUT|FOLDER... -o FOLDER",
     "a SIZE x SIZE picture for file managers",
     "Draws a square PNG on a transparent background with the model in its middle and its textures on, as\n"
     "file managers run it for their thumbnails: no display and no home folder needed, textures that cannot\n"
     "be read drawn grey. Beyond its time or memory budget it stops and writes nothing.",
     ThumbnailOptions, PictureBatchNote, RunThumbnail},
    {"export", "[OPTIONS] [FILE|-] OUT|-\n[OPTIONS] --format FORMAT FILE|FOLDER... -o FOLDER",
     "the model as drawn, in the formats of other tools",
     "Writes what the viewer draws (scaled, X mirrored, flat normals, both sides) in another format; without\n"
     "FILE the built-in model. OUT's extension names the format; - writes a one-file format to standard\n"
     "output.",
     ExportOptions, BatchNote, RunExport},
    {"import", "[OPTIONS] IN OUT.bod|OUT.pbd\n[OPTIONS] IN|FOLDER... -o FOLDER",
     "any model of another tool, as a model file",
     "Reads a model of another format (glTF, OBJ, STL, PLY, 3MF, COLLADA and more) and writes it as a model\n"
     "file that the viewer loads, with NUMBER.jpg textures beside it. Coordinates are quantised to 32-bit\n"
     "integers.",
     ImportOptions, BatchNote, RunImport},
    {"pack", "[--key K] IN.bod OUT.pbd", "pack a model text into a package", "Packs a model text into a package.",
     PackOptions, NoNotes, RunPack},
    {"unpack", "IN.pbd OUT.bod", "the model text of a package",
     "Writes the model text of any package the viewer reads.", NoOptions, NoNotes, RunUnpack},
    {"check", "[--json] [--textures DIR] FILE|-", "every problem of a model file, at its line",
     "Lists every problem of a model file at its line, as errors (the viewer does not load it cleanly) and\n"
     "warnings.",
     CheckOptions, NoNotes, RunCheck},
};

const Command* FindCommand(const std::string& name) {
    // A linear search by exact, case-sensitive name; null for an unknown command.
    for (const Command& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

// The usage lines of a command, each after `lead`.
std::string UsageLines(const Command& command, const std::string& lead) {
    std::string text;
    std::string_view forms = command.usage;
    // Each newline-separated form gives one line: render's two forms give two lines, each "LEAD" +
    // "vorlan-model render " + the form. A trailing newline adds no empty form, because
    // remove_prefix empties the view.
    while (!forms.empty()) {
        // find returns npos for the last form, and min clamps it to the view's size.
        const size_t end = std::min(forms.find('\n'), forms.size());
        text += lead + kProgram + " " + command.name + " " + std::string(forms.substr(0, end)) + "\n";
        forms.remove_prefix(std::min(end + 1, forms.size()));
    }
    return text;
}

std::string CommandHelp(const Command& command) {
    std::string text = UsageLines(command, "Usage: ");
    // help2man's "or:" lines for the second form and after.
    for (size_t at = text.find("\nUsage: "); at != std::string::npos; at = text.find("\nUsage: ", at + 1))
        text.replace(at, 8, "\n   or: ");
    text +=
        "\n" + std::string(command.description) + "\n\nOptions:\n" + command.options() + FormatOptions({HelpOption()});
    // Notes get their own paragraph only when the command has any.
    if (const std::string notes = command.notes(); !notes.empty()) text += "\n" + notes + "\n";
    return text;
}

// Shared by the program help and the manual; ManualText finds it by its text to move it.
constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0   the model loaded (and the picture or the output was written); check: the viewer would load the\n"
    "      file cleanly (warnings allowed)\n"
    "  1   the load raised an error, the picture or an output could not be written, a budget ran out, no\n"
    "      OpenGL context could be had, or (check) the file has errors\n"
    "  2   the file was refused (a package that does not unpack, a version line)\n"
    "  64  a usage error\n";

constexpr const char* kJsonNote =
    "JSON:\n"
    "  info --json, dump and check --json write one object whose \"format\" field is the version of its\n"
    "  layout (1); field names are lower case with underscores. info: format, file, triangles, vertices,\n"
    "  materials, texture_numbers, missing_textures, extent, max_abs, load_ms. dump: format, result, error\n"
    "  and line (when the load raised), face_count, material_count, model_extent, max_abs, texture_ids,\n"
    "  materials, vertices, faces. check: format, file, loads, errors, warnings, problems (line, severity,\n"
    "  kind, message).\n";

std::string ProgramHelp() {
    std::string text =
        std::string("Usage: ") + kProgram + " COMMAND [OPTIONS] [ARGUMENTS]\n   or: " + kProgram +
        " COMMAND --help\n   or: " + kProgram + " help [COMMAND | --all]\n   or: " + kProgram +
        " --version\n\n"
        "Loads models in the Vorlan format (.bod text models, .pbd packages) as the viewer does, without\n"
        "a window: prints what they hold, draws pictures and thumbnails of them, converts them to and from\n"
        "glTF, OBJ, STL, PLY, 3MF and COLLADA, and checks them.\n\nCommands:\n";
    for (const Command& command : kCommands) {
        const std::string line = std::string("  ") + command.name;
        // Names are padded to column 13, or followed by two spaces when longer: "  info" (6
        // characters) gets 7 spaces.
        text += line + std::string(line.size() < 13 ? 13 - line.size() : 2, ' ') + command.summary + "\n";
    }
    text += std::string("\nA FILE of - is read from standard input, an output of - goes to standard output.\n") + "\"" +
            kProgram + " COMMAND --help\" shows a command's arguments and options.\n\n" + kExitStatus;
    return text;
}

// The manual page's text: the program's help with every command's help as a section of its own, and the JSON
// fields, so that the page needs no other document.
std::string ManualText() {
    std::string text = ProgramHelp();
    // ProgramHelp ends with kExitStatus, so find succeeds and erase cuts the block off; it returns
    // at the very end, after the JSON note.
    const size_t exitAt = text.find(kExitStatus);
    text.erase(exitAt);
    for (const Command& command : kCommands) {
        std::string usage = UsageLines(command, "  ");
        // A blank line is inserted before each usage form after the first; at + 3 skips both the
        // inserted newline and the found one.
        for (size_t at = usage.find("\n  "); at != std::string::npos; at = usage.find("\n  ", at + 3))
            usage.insert(at, "\n");
        text += std::string(kProgram) + " " + command.name + ":\n" + usage + "\n" + command.description + "\n\n" +
                command.options() + FormatOptions({HelpOption()});
        if (const std::string notes = command.notes(); !notes.empty()) text += "\n" + notes + "\n";
        text += "\n";
    }
    return text + kJsonNote + "\n" + kExitStatus;
}

// A usage error: one line that names the problem and where to read more; nothing on stdout.
int UsageFailure(const std::string& problem, const Command* command) {
    // Points to the command's own help when the error came from a command, and to the program's
    // help otherwise.
    const std::string help =
        command ? std::string(kProgram) + " " + command->name + " --help" : std::string(kProgram) + " --help";
    Say(problem + "; try '" + help + "'");
    return kExitUsage;
}

bool AsksForHelp(const Arguments& args) {
    for (const std::string& arg : args) {
        // "--" ends the options, so a "--help" after it is an argument (a file of that name, for
        // instance) and not a request for help.
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

int RunHelp(const Arguments& args) {
    // No arguments prints the program help, "--all" alone prints the manual, and exactly one name
    // prints that command's help; anything else is a usage error with status 64.
    if (args.empty()) {
        std::fputs(ProgramHelp().c_str(), stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--all") {
        std::fputs(ManualText().c_str(), stdout);
        return 0;
    }
    if (args.size() > 1) return UsageFailure("help takes one command name", nullptr);
    const Command* command = FindCommand(args[0]);
    if (!command) return UsageFailure("unknown command " + args[0], nullptr);
    std::fputs(CommandHelp(*command).c_str(), stdout);
    return 0;
}

int RunCommand(const Command& command, const Arguments& args) {
    try {
        // Help is checked before the command runs, so "-h" anywhere before "--" wins over any
        // other problem in the arguments.
        if (AsksForHelp(args)) {
            std::fputs(CommandHelp(command).c_str(), stdout);
            return 0;
        }
        return command.run(args);
    } catch (const UsageError& error) {
        return UsageFailure(error.what(), &command);
    } catch (const std::bad_alloc&) {
        Say(NotEnoughMemory(""));
        return kExitRaised;
    } catch (const std::exception& error) {
        Say(error.what());
        return kExitRaised;
    }
}

}  // namespace

std::string ExportFormatNames() {
    // ExportExtensions() is ".glb, .gltf, ...": the one list of what export writes.
    std::string names;
    for (char c : convert::ExportExtensions()) {
        // Dots are dropped and commas become newlines, and the remaining spaces are removed
        // afterwards: ".glb, .gltf" becomes "glb\ngltf", plus a final newline.
        if (c == '.') continue;
        names += c == ',' ? '\n' : c;
    }
    names.erase(std::remove(names.begin(), names.end(), ' '), names.end());
    return names + "\n";
}

int RunModelTool(int argc, char** argv) {
    // Skips argv[0], the program name; with argc 0 nothing is skipped and args is empty.
    const Arguments args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) return UsageFailure("no command given", nullptr);
    // Top-level help and "--version" are handled before the command lookup, so no command row can
    // take these names.
    if (args[0] == "--help" || args[0] == "-h") return RunHelp({});
    if (args[0] == "help") return RunHelp(Arguments(args.begin() + 1, args.end()));
    if (args[0] == "--version") {
        std::printf("%s %s\n", kProgram, kVersion);
        return 0;
    }
    // The command gets the arguments after its name.
    if (const Command* command = FindCommand(args[0]))
        return RunCommand(*command, Arguments(args.begin() + 1, args.end()));
    return UsageFailure("unknown command " + args[0], nullptr);
}

}  // namespace vorlan::tool
