// vorlan-gen-model OUT.bod [--pbd OUT.pbd] [--obj OUT.obj] [--obj-uv OUT.obj] [--textures DIR] [--rings N]
// [--sides N]: writes the benchmark torus, as a package and as OBJ too when asked (--obj-uv: with its texture
// coordinates), and the textures it names into DIR.
#include "DevFormats.h"
#include "Files.h"
#include "ModelGenerator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace platform = vorlan::platform;

namespace {

// A whole positive number, or the usage error's exit.
int Count(const char* option, const char* text) {
    // errno is cleared so that an out-of-range strtol result shows up as ERANGE. The end checks
    // reject an empty text and trailing characters: for "12x", end stops at 'x' and the value is
    // refused.
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The bounds keep the value within int for the cast below. A value of 0 or below is refused,
    // as is anything over 1000000, and the exit code 2 is the same one the usage message returns.
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 1000000) {
        std::fprintf(stderr, "%s takes a whole number from 1 to 1000000, not '%s'\n", option, text);
        std::exit(2);
    }
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    std::string bodPath, pbdPath, objPath, texturedObjPath, textureFolder;
    modelgen::LargeModelOptions options;
    for (int i = 1; i < argc; ++i) {
        // Takes the next argument as the option's value and advances i past it, so the value is
        // not read again as an option. An option at the end of the list exits with code 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", argv[i]);
                std::exit(2);
            }
            return argv[++i];
        };
        if (std::strcmp(argv[i], "--pbd") == 0)
            pbdPath = value();
        else if (std::strcmp(argv[i], "--obj") == 0)
            objPath = value();
        else if (std::strcmp(argv[i], "--obj-uv") == 0)
            texturedObjPath = value();
        else if (std::strcmp(argv[i], "--textures") == 0)
            textureFolder = value();
        else if (std::strcmp(argv[i], "--rings") == 0)
            options.rings = Count("--rings", value());
        else if (std::strcmp(argv[i], "--sides") == 0)
            options.sides = Count("--sides", value());
        else if (bodPath.empty() && argv[i][0] != '-')
            bodPath = argv[i];
        else {
            // An unknown option, or a second bare path, clears bodPath so that the usage message
            // below is printed. Parsing stops at that argument.
            bodPath.clear();
            break;
        }
    }
    if (bodPath.empty()) {
        std::fprintf(
            stderr,
            "usage: %s OUT.bod [--pbd OUT.pbd] [--obj OUT.obj] [--obj-uv OUT.obj] [--textures DIR] [--rings N] "
            "[--sides N]\n",
            argv[0]);
        return 2;
    }
    try {
        modelgen::LargeModelInfo info;
        // The text is generated once. The package below packs this same text, so the .bod and .pbd
        // files hold the same model.
        std::string text = modelgen::GenerateLargeModel(options, &info);
        if (!platform::ReplaceFileAtomically(bodPath, text)) {
            std::fprintf(stderr, "cannot write %s\n", bodPath.c_str());
            return 1;
        }
        if (!pbdPath.empty() && !platform::ReplaceFileAtomically(pbdPath, devformats::PackPBD(text))) {
            std::fprintf(stderr, "cannot write %s\n", pbdPath.c_str());
            return 1;
        }
        // The OBJ texts are generated again from options, not from text, with or without texture
        // coordinates.
        if (!objPath.empty() && !platform::ReplaceFileAtomically(objPath, modelgen::GenerateLargeModelObj(options))) {
            std::fprintf(stderr, "cannot write %s\n", objPath.c_str());
            return 1;
        }
        if (!texturedObjPath.empty() &&
            !platform::ReplaceFileAtomically(texturedObjPath, modelgen::GenerateLargeModelObj(options, true))) {
            std::fprintf(stderr, "cannot write %s\n", texturedObjPath.c_str());
            return 1;
        }
        if (!textureFolder.empty()) {
            // WriteLargeModelTextures joins folder and file name directly, so the folder must end
            // with "/".
            if (textureFolder.back() != '/') textureFolder += '/';
            std::error_code ec;
            // A failure to create the folder is ignored here. It shows up as a texture write
            // failure just below.
            std::filesystem::create_directories(textureFolder, ec);
            if (!modelgen::WriteLargeModelTextures(textureFolder, options)) {
                std::fprintf(stderr, "cannot write the textures into %s\n", textureFolder.c_str());
                return 1;
            }
        }
        // Printed only when every requested file was written, because each failure returns 1
        // before this point.
        std::printf("%zu vertices, %zu triangles, %zu materials, %zu bytes of text\n", info.vertices, info.triangles,
                    info.materials, text.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
