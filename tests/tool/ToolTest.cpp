// The vorlan-model program, run for real: its JSON read back against a store loaded here, its exit statuses,
// messages and help, standard input and output, several models in one run, and the texture folder it picks.

#include "BODLoader.h"
#include "DevFormats.h"
#include "DisplayOptions.h"
#include "HeadlessContext.h"
#include "ImageSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

using namespace vorlan;

namespace {

const std::string kFixtures = VORLAN_FIXTURES;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// extraEnvironment: "NAME=value" entries added to this program's environment.
RunResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> argv = {VORLAN_MODEL_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const vorlan::platform::ProcessResult run = testsupport::RunProgram(argv, extraEnvironment);
    return {run.exitStatus, run.output, run.errors};
}

// The same with standard input read from `input`.
RunResult RunToolWithInput(const std::string& input, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" < \"$0\"", input, VORLAN_MODEL_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const vorlan::platform::ProcessResult run = testsupport::RunProgram(argv);
    return {run.exitStatus, run.output, run.errors};
}

using Json = nlohmann::json;

// The dump writes a byte that is not part of valid UTF-8 as the escape \udc80..\udcff of its value. A JSON
// reader refuses such a lone low surrogate, so each gets the high surrogate \udb80 put before it: the pair is
// U+F0080..U+F00FF, in a private use plane that no test text holds, and Bytes turns it back into the byte.
Json ReadJson(const std::string& text) {
    std::string paired;
    paired.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            paired += text[i];
            continue;
        }
        // An escape: \udcXX with XX from 80 to ff stands for a raw byte; any other escape is copied whole.
        if (text[i + 1] == 'u' && i + 6 <= text.size()) {
            const std::string code = text.substr(i + 2, 4);
            const unsigned value = static_cast<unsigned>(std::stoul(code, nullptr, 16));
            if (value >= 0xDC80 && value <= 0xDCFF) paired += "\\udb80";
        }
        paired += text.substr(i, 2);
        ++i;
    }
    return Json::parse(paired);
}

// A string of the dump as the bytes it stands for.
std::string Bytes(const Json& value) {
    const std::string text = value.get<std::string>();
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // U+F0080..U+F00FF in UTF-8: F3 B0 82 80 to F3 B0 83 BF.
        if (i + 3 < text.size() && text.compare(i, 2, "\xF3\xB0") == 0 &&
            (text[i + 2] == '\x82' || text[i + 2] == '\x83')) {
            bytes += static_cast<char>(((text[i + 2] & 0x03) << 6) | (text[i + 3] & 0x3F));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// Exact: a float must read back to the same float, a double to the same double.
template <typename T>
void ExpectNumber(const Json& value, T expected, const std::string& what) {
    ASSERT_TRUE(value.is_number()) << what << ": " << value;
    if constexpr (std::is_floating_point_v<T>) {
        EXPECT_EQ(static_cast<T>(value.get<double>()), expected) << what;
    } else {
        EXPECT_EQ(value.get<T>(), expected) << what;
    }
}
template <typename T>
void ExpectNumbers(const Json& array, const T* values, size_t count, const std::string& what) {
    ASSERT_TRUE(array.is_array()) << what;
    ASSERT_EQ(array.size(), count) << what;
    for (size_t i = 0; i < count; ++i) ExpectNumber(array.at(i), values[i], what + "[" + std::to_string(i) + "]");
}

TEST(Tool, DumpReadsBackAsTheStore) {
    const std::string file = kFixtures + "/tool/every-field.bod";
    const RunResult run = RunTool({"dump", file, "--textures", "/none"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Json dump = ReadJson(run.out);

    HeadlessContext context;
    LoadedModel model;
    ASSERT_TRUE(model.LoadBOD(file, "/none/"));
    const ModelStore& store = model.Store();

    EXPECT_EQ(dump.at("format"), 1);
    EXPECT_EQ(dump.at("result"), true);
    EXPECT_FALSE(dump.contains("error"));
    ExpectNumber(dump.at("face_count"), store.FaceCount, "face_count");
    ExpectNumber(dump.at("material_count"), store.MaterialCount, "material_count");
    ExpectNumber(dump.at("model_extent"), store.ModelExtent, "model_extent");
    const int32_t maxAbs[3] = {store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ};
    ExpectNumbers(dump.at("max_abs"), maxAbs, 3, "MaxAbs");
    ExpectNumbers(dump.at("texture_ids"), store.TextureIds.data(), store.TextureIds.size(), "TextureIds");

    const Json& materials = dump.at("materials");
    ASSERT_EQ(materials.size(), store.Materials.size());
    for (size_t i = 0; i < store.Materials.size(); ++i) {
        const MaterialInfo& m = store.Materials[i];
        const Json& j = materials.at(i);
        const std::string at = "material " + std::to_string(i) + " ";
        EXPECT_EQ(j.size(), 15u);
        ExpectNumber(j.at("version"), m.Version, at + "Version");
        ExpectNumber(j.at("number"), m.Number, at + "Number");
        ExpectNumber(j.at("texture_number"), m.TextureNumber, at + "TextureNumber");
        ExpectNumbers(j.at("ambient"), m.Ambient, 4, at + "Ambient");
        ExpectNumbers(j.at("diffuse"), m.Diffuse, 4, at + "Diffuse");
        ExpectNumbers(j.at("specular"), m.Specular, 4, at + "Specular");
        ExpectNumber(j.at("alpha"), m.Alpha, at + "Alpha");
        ExpectNumbers(j.at("emission"), m.Emission, 4, at + "Emission");
        ExpectNumber(j.at("shininess"), m.Shininess, at + "Shininess");
        ExpectNumber(j.at("spare15"), m.Spare15, at + "Spare15");
        ExpectNumber(j.at("spare16"), m.Spare16, at + "Spare16");
        ExpectNumber(j.at("two_sided"), m.TwoSided, at + "TwoSided");
        ExpectNumbers(j.at("spare18"), m.Spare18, 3, at + "Spare18");
        ExpectNumber(j.at("sphere_map"), m.SphereMap, at + "SphereMap");
        ExpectNumbers(j.at("spare22"), m.Spare22, 2, at + "Spare22");
    }
    const Json& vertices = dump.at("vertices");
    ASSERT_EQ(vertices.size(), store.Vertices.size());
    for (size_t i = 0; i < store.Vertices.size(); ++i) {
        const int32_t xyz[3] = {store.Vertices[i].X, store.Vertices[i].Y, store.Vertices[i].Z};
        ExpectNumbers(vertices.at(i), xyz, 3, "vertex " + std::to_string(i));
    }
    const Json& faces = dump.at("faces");
    ASSERT_EQ(faces.size(), store.Faces.size());
    for (size_t i = 0; i < store.Faces.size(); ++i) {
        const FaceInfo& f = store.Faces[i];
        const Json& j = faces.at(i);
        const std::string at = "face " + std::to_string(i) + " ";
        EXPECT_EQ(j.size(), 7u);
        ExpectNumbers(j.at("normal"), f.Normal, 3, at + "Normal");
        ExpectNumber(j.at("material"), f.Material, at + "Material");
        ExpectNumbers(j.at("vertex"), f.Vertex, 3, at + "Vertex");
        ExpectNumber(j.at("kind"), f.Kind, at + "Kind");
        ExpectNumber(j.at("kind_value"), f.KindValue, at + "KindValue");
        ExpectNumbers(j.at("uv"), f.UV, 6, at + "UV");
        static constexpr double kNone[6] = {};
        const double* uv2 = SecondUVOf(store, i);
        ExpectNumbers(j.at("uv2"), uv2 ? uv2 : kNone, 6, at + "UV2");
    }
}

TEST(Tool, ExitStatusesAndMessages) {
    const std::string load = kFixtures + "/load/";
    const std::string missing = load + "no-such-model.bod";
    // bad-number.bod breaks on its line 10: the message names the line, the dump has it in a field of its own.
    const int badLine = 10;
    const std::string badNumber = "'X' is not a valid integer value";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;   // the message after "vorlan-model: ", or "" for none
        const char* result;  // dump only: the JSON result, or nullptr when stdout is not JSON
    };
    const Case cases[] = {
        {{"info", load + "textured-left.bod"}, 0, "", nullptr},
        {{"dump", load + "textured-left.bod"}, 0, "", "true"},
        {{"info", load + "version-line.bod"}, 2, "Ошибка чтения файла!", nullptr},
        {{"dump", load + "version-line.bod"}, 2, "Ошибка чтения файла!", "false"},
        {{"info", load + "bad-number.bod"}, 1, badNumber + " (line 10)", nullptr},
        {{"dump", load + "bad-number.bod"}, 1, badNumber + " (line 10)", "null"},
        {{"info", missing}, 1, "Cannot open file " + missing, nullptr},
        {{"dump", missing}, 1, "Cannot open file " + missing, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.error.empty() ? "" : "vorlan-model: " + c.error + "\n");
        if (c.result) {
            const Json dump = ReadJson(run.out);
            EXPECT_EQ(dump.at("result"), Json::parse(c.result));
            EXPECT_EQ(dump.contains("error"), c.status == 1);
            if (c.status == 1) {
                // The text exactly as raised; the line in a field of its own (0: the error names no line).
                const bool fromLine = c.args[1].find("bad-number") != std::string::npos;
                EXPECT_EQ(Bytes(dump.at("error")), fromLine ? badNumber : c.error);
                EXPECT_EQ(dump.at("line"), fromLine ? badLine : 0);
            } else {
                EXPECT_FALSE(dump.contains("line"));
            }
        } else if (c.status != 0) {
            EXPECT_EQ(run.out, "");
        }
    }

    // Mesa finds no driver: no context can be had.
    const RunResult noContext = RunTool({"info", load + "textured-left.bod"}, {"LIBGL_DRIVERS_PATH=/nonexistent"});
    EXPECT_EQ(noContext.status, 1);
    EXPECT_NE(noContext.err.find("vorlan-model: no OpenGL context: "), std::string::npos) << noContext.err;
    EXPECT_EQ(noContext.out, "");

    const RunResult version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vorlan-model 1.2\n");
}

// Every command's help: on stdout with status 0, from `COMMAND --help`, `COMMAND -h` (wherever it stands among
// other arguments) and `help COMMAND`, showing the command's own usage and options.
TEST(Tool, HelpForEveryCommand) {
    struct Case {
        const char* command;
        std::vector<std::string> options;  // each must be in the help
    };
    const Case cases[] = {
        {"info", {"--json", "--textures DIR"}},
        {"dump", {"--textures DIR"}},
        {"render",
         {"-o, --output", "--format png|jpeg", "--fit", "--time-limit", "--memory-limit", "--size WxH", "--alpha",
          "--glow"}},
        {"thumbnail", {"-s, --size", "--time-limit", "--memory-limit", "-o, --output FOLDER"}},
        {"export", {"--format FORMAT", "glb gltf obj stl ply 3mf dae", "--verbose", "-o, --output FOLDER"}},
        {"import", {"--scale", "--key", "--format bod|pbd", "-o, --output FOLDER"}},
        {"pack", {"--key K"}},
        {"unpack", {}},
        {"check", {"--json", "--textures DIR"}},
    };
    const RunResult program = RunTool({"--help"});
    EXPECT_EQ(program.status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_NE(program.out.find(std::string("\n  ") + c.command + " "), std::string::npos) << "listed";
        const RunResult help = RunTool({c.command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind(std::string("Usage: vorlan-model ") + c.command + " ", 0), 0u) << help.out;
        for (const std::string& option : c.options) EXPECT_NE(help.out.find(option), std::string::npos) << option;
        // Help wins over any other argument, even a wrong one, and is the same however it is asked for.
        EXPECT_EQ(RunTool({c.command, "no-such-file", "--bogus", "-h"}).out, help.out);
        EXPECT_EQ(RunTool({"help", c.command}).out, help.out);
    }
    // The display options and drawing modes come from the option table: the completion offers what this help lists.
    const std::string render = RunTool({"render", "--help"}).out;
    for (const SwitchOption& option : kSwitchOptions) {
        if (option.ToolFlag) {
            EXPECT_NE(render.find(option.ToolFlag), std::string::npos) << option.ToolFlag;
        }
    }
    for (const DrawingMode& mode : kDrawingModes)
        EXPECT_NE(render.find(std::string(mode.ToolName)), std::string::npos) << mode.ToolName;
    // The manual page's text holds every command's help.
    const RunResult all = RunTool({"help", "--all"});
    EXPECT_EQ(all.status, 0);
    for (const Case& c : cases)
        EXPECT_NE(all.out.find(std::string("\nvorlan-model ") + c.command + ":\n"), std::string::npos) << c.command;
}

// A usage error: one line on stderr that names the problem and the help to read, nothing on stdout, status 64.
TEST(Tool, UsageErrorsAreOneLine) {
    const std::string model = kFixtures + "/load/textured-left.bod";
    struct Case {
        std::vector<std::string> args;
        const char* problem;
        const char* help;  // the help the line points to
    };
    const Case cases[] = {
        {{}, "no command given", "vorlan-model --help"},
        {{"show", model}, "unknown command show", "vorlan-model --help"},
        {{"help", "show"}, "unknown command show", "vorlan-model --help"},
        {{"info"}, "no model file given", "vorlan-model info --help"},
        {{"dump", model, "--textures"}, "--textures needs a folder", "vorlan-model dump --help"},
        {{"dump", model, "--texture", "x"}, "unknown option --texture", "vorlan-model dump --help"},
        {{"dump", model, "--json"}, "unknown option --json", "vorlan-model dump --help"},
        {{"info", model, model}, "more than one model file given", "vorlan-model info --help"},
        {{"check", model, model}, "more than one model file given", "vorlan-model check --help"},
        {{"render", model}, "no output picture given", "vorlan-model render --help"},
        {{"render", model, model, "-o", "out.png"}, "need -o FOLDER", "vorlan-model render --help"},
        {{"render", model, "-o", "-", "--alpha", "--format", "jpeg"}, "no transparency", "vorlan-model render --help"},
        {{"thumbnail", model, "out.png"}, "no size given", "vorlan-model thumbnail --help"},
        {{"thumbnail", "-s", "9000", model, "out.png"}, "the size must be", "vorlan-model thumbnail --help"},
        {{"export", model}, "cannot tell the format", "vorlan-model export --help"},
        {{"export", model, "-", "--format", "fbx"}, "--format takes one of", "vorlan-model export --help"},
        {{"import", model, "a.obj"}, "import writes .bod or .pbd", "vorlan-model import --help"},
        {{"render", "-", model, "-o", "."}, "standard input holds one model", "vorlan-model render --help"},
        {{"export", model, model, "-o", ".", "--format", "glb"},
         "two inputs would write the same output",
         "vorlan-model export --help"},
        {{"thumbnail", "-s", "16", model, model, "-o", "-"},
         "cannot go to standard output",
         "vorlan-model thumbnail --help"},
        {{"pack", model}, "pack takes", "vorlan-model pack --help"},
        {{"unpack", model, "--key", "1"}, "unknown option --key", "vorlan-model unpack --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult run = RunTool(c.args);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.err.rfind("vorlan-model: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(std::string("try '") + c.help + "'\n"), std::string::npos) << run.err;
    }
}

// info --json as a JSON reader sees it: the same facts as the text summary.
TEST(Tool, InfoJson) {
    testsupport::TempDir dir;
    ASSERT_TRUE(
        testsupport::WriteFile(dir.file("model.bod"), testsupport::ReadFile(kFixtures + "/load/textured-left.bod")));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("10.jpg"), devformats::EncodeJPEG({255, 0, 0}, 1, 1)));
    const RunResult run = RunTool({"info", "--json", dir.file("model.bod")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json info = Json::parse(run.out);
    HeadlessContext context;
    LoadedModel model;
    ASSERT_TRUE(model.LoadBOD(dir.file("model.bod"), dir.path() + "/"));
    const ModelStore& store = model.Store();
    EXPECT_EQ(info.at("format"), 1);
    EXPECT_EQ(info.at("file"), dir.file("model.bod"));
    EXPECT_EQ(info.at("triangles"), store.FaceCount);
    EXPECT_EQ(info.at("vertices"), store.Vertices.size());
    EXPECT_EQ(info.at("materials"), store.Materials.size());
    EXPECT_EQ(info.at("texture_numbers"), Json::parse("[10, 11, 7, 5]"));
    EXPECT_EQ(info.at("missing_textures"), (Json{dir.file("11.jpg"), dir.file("7.jpg"), dir.file("5.jpg")}));
    EXPECT_EQ(info.at("extent"), store.ModelExtent);
    EXPECT_EQ(info.at("max_abs"), (Json{store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ}));
    EXPECT_TRUE(info.at("load_ms").is_number());
}

// "-" as input reads standard input and gives what the file gives; "-" as output writes what the file would hold.
TEST(Tool, StandardInputAndOutputAsFiles) {
    testsupport::TempDir dir;
    const std::string samples = VORLAN_SAMPLES;
    const std::string text = samples + "/ship.bod", package = samples + "/ship.pbd";
    const std::string textures = "--textures=" + samples;
    // A model whose check finds a problem at a line, so that the report is not empty.
    ASSERT_TRUE(testsupport::WriteFile(dir.file("bad.bod"), "1;\n0;x;0;\n"));

    // Reading: the output for "-" is the output for the file, but for the name and the time taken.
    const auto withoutNameAndTime = [](const std::string& out) {
        Json json = ReadJson(out);
        json.erase("file");
        json.erase("load_ms");
        return json;
    };
    struct ReadCase {
        std::vector<std::string> args;  // the model's place is "@"
        std::string model;
        bool json;  // compared as JSON without the file's name and the time; else byte for byte
        int status;
    };
    const ReadCase reads[] = {
        {{"info", "--json", textures, "@"}, text, true, 0},
        {{"info", "--json", textures, "@"}, package, true, 0},
        {{"dump", textures, "@"}, package, false, 0},
        {{"check", "--json", "@"}, dir.file("bad.bod"), true, 1},
        {{"render", textures, "--texture", "--size", "64x48", "-o", "-", "@"}, package, false, 0},
        {{"export", "@", "-", "--format", "stl"}, text, false, 0},
    };
    for (const ReadCase& c : reads) {
        SCOPED_TRACE(c.args[0] + " " + c.model);
        std::vector<std::string> fromFile = c.args, fromInput = c.args;
        std::replace(fromFile.begin(), fromFile.end(), std::string("@"), c.model);
        std::replace(fromInput.begin(), fromInput.end(), std::string("@"), std::string("-"));
        const RunResult file = RunTool(fromFile);
        const RunResult input = RunToolWithInput(c.model, fromInput);
        EXPECT_EQ(file.status, c.status) << file.err;
        EXPECT_EQ(input.status, c.status) << input.err;
        ASSERT_FALSE(file.out.empty());
        if (c.json)
            EXPECT_EQ(withoutNameAndTime(input.out), withoutNameAndTime(file.out));
        else
            EXPECT_TRUE(input.out == file.out) << "the outputs differ";
    }

    // Writing: the bytes on stdout are the file's bytes.
    struct WriteCase {
        std::vector<std::string> args;  // the output's place is "@"
        std::string file;
    };
    const WriteCase writes[] = {
        {{"render", package, "--size", "64x48", "-o", "@"}, "r.png"},
        {{"render", package, "--size", "64x48", "--format", "jpeg", "-o", "@"}, "r.jpg"},
        {{"thumbnail", "-s", "32", package, "@"}, "t.png"},
        // glTF names its node after the file: standard output's model is "model".
        {{"export", package, "--format", "glb", "@"}, "model.glb"},
        {{"export", "--format", "stl", "@"}, "built-in.stl"},
    };
    for (const WriteCase& c : writes) {
        SCOPED_TRACE(c.args[0] + " " + c.file);
        std::vector<std::string> toFile = c.args, toOutput = c.args;
        std::replace(toFile.begin(), toFile.end(), std::string("@"), dir.file(c.file));
        std::replace(toOutput.begin(), toOutput.end(), std::string("@"), std::string("-"));
        const RunResult file = RunTool(toFile);
        const RunResult output = RunTool(toOutput);
        ASSERT_EQ(file.status, 0) << file.err;
        ASSERT_EQ(output.status, 0) << output.err;
        EXPECT_EQ(file.out, "");
        const std::string written = testsupport::ReadFile(dir.file(c.file));
        ASSERT_FALSE(written.empty());
        EXPECT_TRUE(output.out == written) << "stdout differs from the file";
        EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
    }

    // A format that writes files beside the model cannot go to standard output, and says so.
    const RunResult obj = RunTool({"export", package, "-", "--format", "obj"});
    EXPECT_EQ(obj.status, 1);
    EXPECT_NE(obj.err.find("cannot go to standard output"), std::string::npos) << obj.err;
}

// A picture's extension and its bytes agree: .jpg gets JPEG, .png PNG, and a name that says otherwise is refused.
TEST(Tool, PictureFormatFollowsTheExtension) {
    testsupport::TempDir dir;
    const std::string model = std::string(VORLAN_SAMPLES) + "/ship.pbd";
    const auto magic = [&](const std::string& name) { return testsupport::ReadFile(dir.file(name)).substr(0, 4); };
    ASSERT_EQ(RunTool({"render", model, "--size", "32x24", "-o", dir.file("a.jpg")}).status, 0);
    EXPECT_EQ(magic("a.jpg").substr(0, 3), "\xFF\xD8\xFF");
    ASSERT_EQ(RunTool({"render", model, "--size", "32x24", "-o", dir.file("a.JPEG")}).status, 0);
    EXPECT_EQ(magic("a.JPEG").substr(0, 3), "\xFF\xD8\xFF");
    ASSERT_EQ(RunTool({"render", model, "--size", "32x24", "-o", dir.file("a.png")}).status, 0);
    EXPECT_EQ(magic("a.png"), "\x89PNG");
    // A thumbnail is a PNG whatever a file manager names it, unless the name says JPEG.
    ASSERT_EQ(RunTool({"thumbnail", "-s", "16", model, dir.file("thumb.tmp")}).status, 0);
    EXPECT_EQ(magic("thumb.tmp"), "\x89PNG");

    const std::vector<std::vector<std::string>> refused = {
        {"render", model, "-o", dir.file("b.gif")},
        {"render", model, "-o", dir.file("b.png"), "--format", "jpeg"},
        {"render", model, "-o", dir.file("b.jpg"), "--format", "png"},
        {"render", model, "-o", dir.file("b.jpg"), "--alpha"},
        {"thumbnail", "-s", "16", model, dir.file("b.jpg")},
        {"export", model, dir.file("b.glb"), "--format", "stl"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult run = RunTool(args);
        EXPECT_EQ(run.status, 64);
        for (const char* name : {"b.gif", "b.png", "b.jpg", "b.glb"})
            EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name << " is written";
    }
}

// --fit brings the whole model into the picture, inside its border, filling most of it, from any distance.
TEST(Tool, RenderFitFramesTheModel) {
    testsupport::TempDir dir;
    const std::string model = std::string(VORLAN_SAMPLES) + "/house.bod";
    for (const char* distance : {"1", "20", "25"}) {
        SCOPED_TRACE(std::string("--distance ") + distance);
        const std::string out = dir.file(std::string("fit-") + distance + ".png");
        const RunResult run =
            RunTool({"render", model, "--fit", "--alpha", "--size", "160x120", "--distance", distance, "-o", out});
        ASSERT_EQ(run.status, 0) << run.err;
        vorlan::RenderedImage image;
        ASSERT_TRUE(imagetest::ReadPNG(out, image));
        const imagetest::Box box = imagetest::DrawnBox(image);
        ASSERT_FALSE(box.empty());
        EXPECT_GT(box.Left, 0);
        EXPECT_GT(box.Top, 0);
        EXPECT_LT(box.Right, image.Width - 1);
        EXPECT_LT(box.Bottom, image.Height - 1);
        EXPECT_GT(std::max((box.Right - box.Left + 1) / 160.0, (box.Bottom - box.Top + 1) / 120.0), 0.75);
    }
    // Without it, the nearest view cuts the model at the picture's edges: the case --fit is for.
    const std::string near = dir.file("near.png");
    ASSERT_EQ(RunTool({"render", model, "--alpha", "--size", "160x120", "--distance", "1", "-o", near}).status, 0);
    vorlan::RenderedImage image;
    ASSERT_TRUE(imagetest::ReadPNG(near, image));
    const imagetest::Box box = imagetest::DrawnBox(image);
    EXPECT_TRUE(box.Left == 0 || box.Top == 0 || box.Right == image.Width - 1 || box.Bottom == image.Height - 1);
}

// Several models in one run, each to its own file in a folder: a damaged model is reported on a line naming it,
// the others are still written, and the exit status says that one failed.
TEST(Tool, FolderOfModelsGoesOnPastADamagedOne) {
    testsupport::TempDir dir;
    const std::string samples = VORLAN_SAMPLES;
    std::filesystem::create_directories(dir.file("models"));
    std::filesystem::create_directories(dir.file("sources"));
    for (const char* name : {"cube.bod", "pyramid.bod"})
        ASSERT_TRUE(testsupport::WriteFile(dir.file(std::string("models/") + name),
                                           testsupport::ReadFile(samples + "/" + name)));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("models/damaged.bod"), "1;\n0;x;0;\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("models/notes.txt"), "not a model: passed over"));
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    ASSERT_TRUE(testsupport::WriteFile(dir.file("sources/a.obj"), triangle));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("sources/damaged.obj"), "f 7 8 9\nthis is no model\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("sources/c.obj"), triangle));

    struct Case {
        std::vector<std::string> args;  // the output folder follows
        std::string input;              // the folder read
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {{"export", "--format", "glb", dir.file("models")}, "models", {"cube.glb", "pyramid.glb"}},
        {{"thumbnail", "-s", "16", dir.file("models")}, "models", {"cube.png", "pyramid.png"}},
        {{"render", "--size", "16x12", dir.file("models/cube.bod"), dir.file("models/damaged.bod"),
          dir.file("models/pyramid.bod")},
         "models",
         {"cube.png", "pyramid.png"}},
        {{"import", dir.file("sources")}, "sources", {"a.bod", "c.bod"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const std::string out = dir.file("out-" + c.args[0]);
        std::filesystem::create_directories(out);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out});
        const RunResult run = RunTool(args);
        EXPECT_EQ(run.status, 1);
        // One line a model written, one for the damaged one.
        std::vector<std::string> names;
        // Import writes the texture pictures beside the models: not counted here.
        for (const auto& entry : std::filesystem::directory_iterator(out))
            if (entry.path().extension() != ".jpg") names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        const std::vector<std::string>& expected = c.written;
        EXPECT_EQ(names, expected);
        const std::string damaged = dir.file(c.input + "/damaged." + (c.input == "models" ? "bod" : "obj"));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("vorlan-model: " + damaged + ": ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), static_cast<long>(expected.size())) << run.out;
        for (const std::string& name : expected) {
            std::string line = " -> ";
            line.append(out).append("/").append(name).append("\n");
            EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
        }
    }
}

TEST(Tool, ErrorTextWithAnyBytesReadsBackExactly) {
    testsupport::TempDir dir;
    const std::string name = dir.file("q\"uote\\back\tslash \xff\xc3 \xd0\xb6.bod");  // \xd0\xb6 is valid UTF-8
    const RunResult run = RunTool({"dump", name});
    EXPECT_EQ(run.status, 1);
    const Json dump = ReadJson(run.out);
    EXPECT_EQ(Bytes(dump.at("error")), "Cannot open file " + name);
    EXPECT_NE(run.out.find("\xd0\xb6"), std::string::npos) << "valid UTF-8 is written as it is";
    EXPECT_EQ(run.out.find('\xff'), std::string::npos) << "a byte that is not UTF-8 must be escaped";
    EXPECT_EQ(run.out.find("\xc3 "), std::string::npos) << "a cut-short sequence must be escaped";
}

// The texture files info reports missing, one a line under its "Missing texture files:" line.
std::vector<std::string> MissingTextures(const std::string& info) {
    std::vector<std::string> names;
    size_t at = info.find("Missing texture files:");
    if (at == std::string::npos) return names;
    at = info.find('\n', at) + 1;
    while (info.compare(at, 2, "  ") == 0) {
        const size_t end = info.find('\n', at);
        names.push_back(info.substr(at + 2, end - at - 2));
        at = end + 1;
    }
    return names;
}

TEST(Tool, TextureFolderWithOrWithoutSlashAndByDefault) {
    testsupport::TempDir dir;
    const std::string model = testsupport::ReadFile(kFixtures + "/load/textured-left.bod");
    ASSERT_TRUE(testsupport::WriteFile(dir.file("model.bod"), model));
    std::filesystem::create_directory(dir.file("tex"));
    // Textures 10 and 7 exist; 11 and 5 do not.
    const std::string red = devformats::EncodeJPEG({255, 0, 0}, 1, 1);
    for (const char* name : {"tex/10.jpg", "tex/7.jpg", "10.jpg", "7.jpg"})
        ASSERT_TRUE(testsupport::WriteFile(dir.file(name), red));

    const std::string tex = dir.file("tex");
    for (const std::string& folder : {tex, tex + "/"}) {
        const RunResult run = RunTool({"info", dir.file("model.bod"), "--textures", folder});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(MissingTextures(run.out), (std::vector<std::string>{tex + "/11.jpg", tex + "/5.jpg"}));
        EXPECT_NE(run.out.find("Texture numbers: 10 11 7 5\n"), std::string::npos) << run.out;
    }
    const RunResult byDefault = RunTool({"info", dir.file("model.bod")});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_EQ(MissingTextures(byDefault.out), (std::vector<std::string>{dir.file("11.jpg"), dir.file("5.jpg")}));
}

}  // namespace

// A picture too large for the memory budget fails in plain words that name the budget to raise, not with the
// name of a C++ exception, and writes nothing.
TEST(Tool, FailedAllocationNamesTheBudget) {
    testsupport::TempDir dir;
    const std::string out = dir.file("big.png");
    const RunResult run =
        RunTool({"thumbnail", "-s", "8192", "--memory-limit", "100", std::string(VORLAN_SAMPLES) + "/ship.pbd", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("vorlan-model: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("--memory-limit"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}
