// The vorlan-model program, run for real: its JSON dump read back against a store loaded here, its exit
// statuses and messages, and the texture folder it picks.

#include "BODLoader.h"
#include "DevFormats.h"
#include "HeadlessContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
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

// A small JSON reader: enough to read the dump back. \udc80..\udcff stand for single raw bytes, as the tool
// writes bytes that are not UTF-8.
struct Json {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> fields;

    bool has(const std::string& key) const {
        for (const auto& field : fields)
            if (field.first == key) return true;
        return false;
    }
    const Json& operator[](const std::string& key) const {
        for (const auto& field : fields)
            if (field.first == key) return field.second;
        throw std::runtime_error("no key " + key);
    }
    const Json& operator[](size_t i) const { return items.at(i); }
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}
    Json document() {
        Json value = parse();
        skip();
        if (i_ != s_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const char* what) {
        throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(i_));
    }
    void skip() {
        while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_])) ++i_;
    }
    bool eat(char c) {
        skip();
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    void expect(char c) {
        if (!eat(c)) fail("unexpected character");
    }
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    unsigned hex4() {
        if (i_ + 4 > s_.size()) fail("short escape");
        unsigned v = std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16);
        i_ += 4;
        return v;
    }
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 0x3F));
            out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
        }
    }
    std::string string() {
        expect('"');
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (static_cast<unsigned char>(c) < 0x20) fail("raw control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = s_.at(i_++);
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case '"': case '\\': case '/': out += e; break;
                case 'u': {
                    unsigned cp = hex4();
                    if (cp >= 0xDC80 && cp <= 0xDCFF) {
                        out += char(cp - 0xDC00);
                    } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!word("\\u")) fail("lone high surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
                        utf8(out, cp);
                    } else {
                        utf8(out, cp);
                    }
                    break;
                }
                default: fail("bad escape");
            }
        }
        expect('"');
        return out;
    }
    Json parse() {
        skip();
        Json v;
        if (i_ >= s_.size()) fail("end of text");
        char c = s_[i_];
        if (c == '{') {
            v.type = Json::Object;
            ++i_;
            if (eat('}')) return v;
            do {
                skip();
                std::string key = string();
                expect(':');
                v.fields.emplace_back(key, parse());
            } while (eat(','));
            expect('}');
        } else if (c == '[') {
            v.type = Json::Array;
            ++i_;
            if (eat(']')) return v;
            do v.items.push_back(parse());
            while (eat(','));
            expect(']');
        } else if (c == '"') {
            v.type = Json::String;
            v.text = string();
        } else if (word("null")) {
        } else if (word("true") || word("false")) {
            v.type = Json::Bool;
            v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
        } else {
            v.type = Json::Number;
            std::string number(s_.substr(i_, s_.find_first_of(",]} \n", i_) - i_));
            char* end = nullptr;
            v.number = std::strtod(number.c_str(), &end);
            if (number.empty() || *end) fail("bad number");
            i_ += number.size();
        }
        return v;
    }

    std::string_view s_;
    size_t i_ = 0;
};

Json ReadJson(const std::string& text) { return JsonReader(text).document(); }

// Exact: a float must read back to the same float, a double to the same double.
template <typename T>
void ExpectNumbers(const Json& array, const T* values, size_t count, const std::string& what) {
    ASSERT_EQ(array.type, Json::Array) << what;
    ASSERT_EQ(array.items.size(), count) << what;
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(array[i].type, Json::Number) << what;
        EXPECT_EQ(static_cast<T>(array[i].number), values[i]) << what << "[" << i << "]";
    }
}
template <typename T>
void ExpectNumber(const Json& value, T expected, const std::string& what) {
    ASSERT_EQ(value.type, Json::Number) << what;
    EXPECT_EQ(static_cast<T>(value.number), expected) << what;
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

    EXPECT_EQ(dump["result"].type, Json::Bool);
    EXPECT_TRUE(dump["result"].boolean);
    EXPECT_FALSE(dump.has("error"));
    ExpectNumber(dump["FaceCount"], store.FaceCount, "FaceCount");
    ExpectNumber(dump["MaterialCount"], store.MaterialCount, "MaterialCount");
    ExpectNumber(dump["ModelExtent"], store.ModelExtent, "ModelExtent");
    const int32_t maxAbs[3] = {store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ};
    ExpectNumbers(dump["MaxAbs"], maxAbs, 3, "MaxAbs");
    ExpectNumbers(dump["TextureIds"], store.TextureIds.data(), store.TextureIds.size(), "TextureIds");

    const Json& materials = dump["materials"];
    ASSERT_EQ(materials.items.size(), store.Materials.size());
    for (size_t i = 0; i < store.Materials.size(); ++i) {
        const MaterialInfo& m = store.Materials[i];
        const Json& j = materials[i];
        const std::string at = "material " + std::to_string(i) + " ";
        EXPECT_EQ(j.fields.size(), 15u);
        ExpectNumber(j["Version"], m.Version, at + "Version");
        ExpectNumber(j["Number"], m.Number, at + "Number");
        ExpectNumber(j["TextureNumber"], m.TextureNumber, at + "TextureNumber");
        ExpectNumbers(j["Ambient"], m.Ambient, 4, at + "Ambient");
        ExpectNumbers(j["Diffuse"], m.Diffuse, 4, at + "Diffuse");
        ExpectNumbers(j["Specular"], m.Specular, 4, at + "Specular");
        ExpectNumber(j["Alpha"], m.Alpha, at + "Alpha");
        ExpectNumbers(j["Emission"], m.Emission, 4, at + "Emission");
        ExpectNumber(j["Shininess"], m.Shininess, at + "Shininess");
        ExpectNumber(j["Spare15"], m.Spare15, at + "Spare15");
        ExpectNumber(j["Spare16"], m.Spare16, at + "Spare16");
        ExpectNumber(j["TwoSided"], m.TwoSided, at + "TwoSided");
        ExpectNumbers(j["Spare18"], m.Spare18, 3, at + "Spare18");
        ExpectNumber(j["SphereMap"], m.SphereMap, at + "SphereMap");
        ExpectNumbers(j["Spare22"], m.Spare22, 2, at + "Spare22");
    }
    const Json& vertices = dump["vertices"];
    ASSERT_EQ(vertices.items.size(), store.Vertices.size());
    for (size_t i = 0; i < store.Vertices.size(); ++i) {
        const int32_t xyz[3] = {store.Vertices[i].X, store.Vertices[i].Y, store.Vertices[i].Z};
        ExpectNumbers(vertices[i], xyz, 3, "vertex " + std::to_string(i));
    }
    const Json& faces = dump["faces"];
    ASSERT_EQ(faces.items.size(), store.Faces.size());
    for (size_t i = 0; i < store.Faces.size(); ++i) {
        const FaceInfo& f = store.Faces[i];
        const Json& j = faces[i];
        const std::string at = "face " + std::to_string(i) + " ";
        EXPECT_EQ(j.fields.size(), 7u);
        ExpectNumbers(j["Normal"], f.Normal, 3, at + "Normal");
        ExpectNumber(j["Material"], f.Material, at + "Material");
        ExpectNumbers(j["Vertex"], f.Vertex, 3, at + "Vertex");
        ExpectNumber(j["Kind"], f.Kind, at + "Kind");
        ExpectNumber(j["KindValue"], f.KindValue, at + "KindValue");
        ExpectNumbers(j["UV"], f.UV, 6, at + "UV");
        ExpectNumbers(j["UV2"], f.UV2, 6, at + "UV2");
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
        std::string err;       // the whole of stderr, or, for usage errors, its first line
        const char* result;    // dump only: the JSON result, or nullptr when stdout is not JSON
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
            EXPECT_EQ(dump["result"].type, std::string(c.result) == "null" ? Json::Null : Json::Bool);
            EXPECT_EQ(dump["result"].boolean, std::string(c.result) == "true");
            EXPECT_EQ(dump.has("error"), c.status == 1);
            if (c.status == 1) {
                // The text exactly as raised; the line in a field of its own (0: the error names no line).
                EXPECT_EQ(dump["error"].text + "\n", c.err.substr(0, c.err.find('\n') + 1));
                const bool fromLine = c.args[1].find("bad-number") != std::string::npos;
                ExpectNumber(dump["line"], fromLine ? badLine : 0, "line");
            } else {
                EXPECT_FALSE(dump.has("line"));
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
    EXPECT_EQ(dump["error"].text, "Cannot open file " + name);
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
    EXPECT_EQ(MissingTextures(byDefault.out),
              (std::vector<std::string>{dir.file("11.jpg"), dir.file("5.jpg")}));
}

}  // namespace
