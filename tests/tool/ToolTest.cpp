// The vorlan-model program, run for real: its JSON dump read back against a store loaded here, its exit
// statuses and messages, and the texture folder it picks.

#include "BODLoader.h"
#include "DevFormats.h"
#include "HeadlessContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

    EXPECT_EQ(dump.at("result"), true);
    EXPECT_FALSE(dump.contains("error"));
    ExpectNumber(dump.at("FaceCount"), store.FaceCount, "FaceCount");
    ExpectNumber(dump.at("MaterialCount"), store.MaterialCount, "MaterialCount");
    ExpectNumber(dump.at("ModelExtent"), store.ModelExtent, "ModelExtent");
    const int32_t maxAbs[3] = {store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ};
    ExpectNumbers(dump.at("MaxAbs"), maxAbs, 3, "MaxAbs");
    ExpectNumbers(dump.at("TextureIds"), store.TextureIds.data(), store.TextureIds.size(), "TextureIds");

    const Json& materials = dump.at("materials");
    ASSERT_EQ(materials.size(), store.Materials.size());
    for (size_t i = 0; i < store.Materials.size(); ++i) {
        const MaterialInfo& m = store.Materials[i];
        const Json& j = materials.at(i);
        const std::string at = "material " + std::to_string(i) + " ";
        EXPECT_EQ(j.size(), 15u);
        ExpectNumber(j.at("Version"), m.Version, at + "Version");
        ExpectNumber(j.at("Number"), m.Number, at + "Number");
        ExpectNumber(j.at("TextureNumber"), m.TextureNumber, at + "TextureNumber");
        ExpectNumbers(j.at("Ambient"), m.Ambient, 4, at + "Ambient");
        ExpectNumbers(j.at("Diffuse"), m.Diffuse, 4, at + "Diffuse");
        ExpectNumbers(j.at("Specular"), m.Specular, 4, at + "Specular");
        ExpectNumber(j.at("Alpha"), m.Alpha, at + "Alpha");
        ExpectNumbers(j.at("Emission"), m.Emission, 4, at + "Emission");
        ExpectNumber(j.at("Shininess"), m.Shininess, at + "Shininess");
        ExpectNumber(j.at("Spare15"), m.Spare15, at + "Spare15");
        ExpectNumber(j.at("Spare16"), m.Spare16, at + "Spare16");
        ExpectNumber(j.at("TwoSided"), m.TwoSided, at + "TwoSided");
        ExpectNumbers(j.at("Spare18"), m.Spare18, 3, at + "Spare18");
        ExpectNumber(j.at("SphereMap"), m.SphereMap, at + "SphereMap");
        ExpectNumbers(j.at("Spare22"), m.Spare22, 2, at + "Spare22");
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
        ExpectNumbers(j.at("Normal"), f.Normal, 3, at + "Normal");
        ExpectNumber(j.at("Material"), f.Material, at + "Material");
        ExpectNumbers(j.at("Vertex"), f.Vertex, 3, at + "Vertex");
        ExpectNumber(j.at("Kind"), f.Kind, at + "Kind");
        ExpectNumber(j.at("KindValue"), f.KindValue, at + "KindValue");
        ExpectNumbers(j.at("UV"), f.UV, 6, at + "UV");
        static constexpr double kNone[6] = {};
        const double* uv2 = SecondUVOf(store, i);
        ExpectNumbers(j.at("UV2"), uv2 ? uv2 : kNone, 6, at + "UV2");
    }
}

TEST(Tool, ExitStatusesAndMessages) {
    const std::string load = kFixtures + "/load/";
    const std::string missing = load + "no-such-model.bod";
    // bad-number.bod breaks on its line 10; the line follows the error text on a line of its own.
    const int badLine = 10;
    const std::string badNumber = "'X' is not a valid integer value\nLine: 10\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;     // the whole of stderr, or, for usage errors, its first line
        const char* result;  // dump only: the JSON result, or nullptr when stdout is not JSON
    };
    const Case cases[] = {
        {{"info", load + "textured-left.bod"}, 0, "", nullptr},
        {{"dump", load + "textured-left.bod"}, 0, "", "true"},
        {{"info", load + "version-line.bod"}, 2, "Ошибка чтения файла!\n", nullptr},
        {{"dump", load + "version-line.bod"}, 2, "Ошибка чтения файла!\n", "false"},
        {{"info", load + "bad-number.bod"}, 1, badNumber, nullptr},
        {{"dump", load + "bad-number.bod"}, 1, badNumber, "null"},
        {{"info", missing}, 1, "Cannot open file " + missing + "\n", nullptr},
        {{"dump", missing}, 1, "Cannot open file " + missing + "\n", "null"},
        {{}, 64, "vorlan-model: no command given", nullptr},
        {{"show", missing}, 64, "vorlan-model: unknown command show", nullptr},
        {{"info"}, 64, "vorlan-model: no model file given", nullptr},
        {{"dump", missing, "--textures"}, 64, "vorlan-model: --textures needs a folder", nullptr},
        {{"dump", missing, "--texture", "x"}, 64, "vorlan-model: unknown option --texture", nullptr},
        {{"info", missing, missing}, 64, "vorlan-model: more than one model file given", nullptr},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += " " + arg;
        SCOPED_TRACE(line);
        const RunResult run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 64) {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
            EXPECT_NE(run.err.find("Usage: vorlan-model"), std::string::npos);
            EXPECT_EQ(run.out, "");
            continue;
        }
        EXPECT_EQ(run.err, c.err);
        if (c.result) {
            const Json dump = ReadJson(run.out);
            EXPECT_EQ(dump.at("result"), Json::parse(c.result));
            EXPECT_EQ(dump.contains("error"), c.status == 1);
            if (c.status == 1) {
                // The text exactly as raised; the line in a field of its own (0: the error names no line).
                EXPECT_EQ(Bytes(dump.at("error")) + "\n", c.err.substr(0, c.err.find('\n') + 1));
                const bool fromLine = c.args[1].find("bad-number") != std::string::npos;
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

    const RunResult help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("dump FILE [--textures DIR]"), std::string::npos);
    const RunResult version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vorlan-model 1.2\n");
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
