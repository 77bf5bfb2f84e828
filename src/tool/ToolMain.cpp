// vorlan-model: the model library on the command line. Every command that loads a model does it as the viewer
// does (read the file, then put it into an OpenGL context: a headless one here).
//
// Each sub-command is one function in the table kCommands; the usage text is made from that table.
#include "Commands.h"
#include "ToolCommon.h"

#include <algorithm>
#include <cstdio>

namespace vorlan::tool {
namespace {

struct Command {
    const char* name;
    const char* synopsis;  // the arguments after the command's name
    const char* summary;
    int (*run)(const Arguments& args);  // args: what follows the command's name
};

const Command kCommands[] = {
    {"info", "FILE [--textures DIR]", "load a model and print a short summary", RunInfo},
    {"dump", "FILE [--textures DIR]", "load a model and print the whole model store as JSON", RunDump},
    {"render", "[FILE] -o OUT.png [options]", "draw the model (or the built-in one) as the viewer does", RunRender},
    {"thumbnail", "-s SIZE INPUT OUTPUT", "a SIZE x SIZE picture for file managers", RunThumbnail},
    {"export", "[FILE] OUT [--textures DIR] [--verbose]", "the model as drawn, as .glb .gltf .obj .stl .ply .3mf .dae",
     RunExport},
    {"import", "IN OUT.bod|OUT.pbd [--scale S] [--key K] [--verbose]", "any model Assimp reads, as a model file",
     RunImport},
    {"pack", "IN.bod OUT.pbd [--key K]", "pack a model text into a package", RunPack},
    {"unpack", "IN.pbd OUT.bod", "the model text of a package", RunUnpack},
    {"check", "FILE [--textures DIR] [--json]", "every problem of a model file, at its line", RunCheck},
};

// help2man makes the manual page from this text, so it keeps help2man's layout: "Usage:" and "or:" lines, then
// headings followed by entries whose descriptions stand two spaces or more away from the term.
std::string UsageText() {
    std::string text = std::string("Usage: ") + kProgram + " COMMAND ARGUMENTS\n   or: " + kProgram +
                       " --help | --version\n\nCommands:\n";
    for (const Command& command : kCommands) {
        const std::string line = std::string("  ") + command.name + " " + command.synopsis;
        text += line + std::string(line.size() < 34 ? 34 - line.size() : 2, ' ') + command.summary + "\n";
    }
    text +=
        "\ndump writes numbers in the shortest form that reads back to the same float or double; NaN and\n"
        "infinities as the strings \"NaN\", \"Infinity\", \"-Infinity\"; bytes of a text that are not UTF-8 as\n"
        "the escapes \\udc80..\\udcff.\n"
        "\nOptions:\n"
        "  --textures DIR  folder of the texture files (NUMBER.jpg); default: the model file's folder\n"
        "\nrender options (the viewer's start-up settings unless given):\n"
        "  --size WxH                 picture size, default 800x600\n"
        "  --mode points|lines|fill   drawing mode, default fill\n"
        "  --glow, --transparency, --texture, --no-material-color, --inside\n"
        "                             the display options of the viewer's panel\n"
        "  --background 0xBBGGRR      background colour, default 0xBF8080\n"
        "  --turn DX,DY               a left-button drag of DX, DY pixels before the frame\n"
        "  --distance D               eye distance of the outside view, 1 to 25, default 20\n"
        "  --alpha                    transparent background, RGBA picture\n"
        "  --times                    print the load, frame and PNG encoding times on stderr\n"
        "\nexport, import, pack, unpack (see the README, \"Bring models into other tools\"):\n"
        "  export writes what the viewer draws (scaled, X mirrored, flat normals, both sides); without FILE the\n"
        "  built-in model. import quantises to 32-bit integers (the largest coordinate becomes 8388607 unless\n"
        "  --scale gives model units per source unit) and writes NUMBER.jpg textures beside OUT. --key K\n"
        "  (0 to 255, default 0) scrambles a package. --verbose lists what the other format cannot hold.\n"
        "  Every output is written whole or not at all, and no command overwrites a file it reads.\n"
        "\nExit status:\n"
        "  0   the model loaded (and the picture or the output was written); check: the viewer would load the\n"
        "      file cleanly (warnings allowed)\n"
        "  1   the load raised an error (its text on stderr), the picture or an output could not be written,\n"
        "      no OpenGL context could be had, or (check) the file has errors\n"
        "  2   the file was refused (a package that does not unpack, a version line)\n"
        "  64  a usage error\n";
    return text;
}

int UsageFailure(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, problem.c_str(), UsageText().c_str());
    return kExitUsage;
}

}  // namespace

int RunModelTool(int argc, char** argv) {
    const Arguments args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) return UsageFailure("no command given");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("%s %s\n", kProgram, kVersion);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (args[0] != command.name) continue;
        try {
            return command.run(Arguments(args.begin() + 1, args.end()));
        } catch (const UsageError& error) {
            return UsageFailure(error.what());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
            return kExitRaised;
        }
    }
    return UsageFailure("unknown command " + args[0]);
}

}  // namespace vorlan::tool
