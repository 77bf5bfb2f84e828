// vorlan-model: the model library on the command line. Every command that loads a model does it as the viewer
// does: into the program-wide store, through LoadBOD, with an OpenGL context current (a headless one here).
//
// Each sub-command is one function in the table kCommands; the usage text is made from that table.

#include "BODLoader.h"
#include "HeadlessContext.h"
#include "ModelRender.h"
#include "Platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr const char* kProgram = "vorlan-model";
constexpr const char* kVersion = "1.2";

// Exit statuses.
constexpr int kExitLoaded = 0;
constexpr int kExitRaised = 1;   // the load raised an error, or no GL context could be had
constexpr int kExitRefused = 2;  // LoadBOD returned false
constexpr int kExitUsage = 64;   // as sysexits' EX_USAGE

// What the viewer says when LoadBOD returns false.
constexpr const char* kReadErrorText = "Ошибка чтения файла!";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    const char* synopsis;  // the arguments after the command's name
    const char* summary;
    int (*run)(const Arguments& args);  // args: what follows the command's name
};

// ---------------------------------------------------------------------------------------------------------
// Loading, shared by the commands.

struct LoadArguments {
    std::string file;
    std::string textureFolder;  // ends with "/", or "" for the current folder
};

// FILE [--textures DIR]; options and the file in any order, "--" ends the options.
LoadArguments ParseLoadArguments(const Arguments& args) {
    LoadArguments parsed;
    std::optional<std::string> file;
    std::optional<std::string> textures;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--textures") {
            if (i + 1 == args.size()) throw UsageError("--textures needs a folder");
            textures = args[++i];
        } else if (!optionsEnded && arg.rfind("--textures=", 0) == 0) {
            textures = arg.substr(std::strlen("--textures="));
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (file) {
            throw UsageError("more than one model file given");
        } else {
            file = arg;
        }
    }
    if (!file) throw UsageError("no model file given");
    parsed.file = *file;
    // Texture file names are the folder text plus the number: the folder must end with "/".
    parsed.textureFolder =
        textures ? platform::IncludeTrailingSlash(*textures) : platform::ExtractFilePath(parsed.file);
    return parsed;
}

struct TextureRequest {
    std::string fileName;
    int32_t slot;
    bool present;
};

// The texture files a load asked for, in order, and whether each was there.
std::vector<TextureRequest> gTextureRequests;

void LoadAndRecordTexture(ModelStore& store, const std::string& fileName, int32_t slot) {
    struct stat info;
    gTextureRequests.push_back({fileName, slot, lstat(fileName.c_str(), &info) == 0});
    LoadTexture(store, fileName, slot);
}

struct LoadOutcome {
    std::optional<bool> result;  // empty when the load raised
    std::string error;           // the raised error's text
    double milliseconds = 0;
};

LoadOutcome LoadIntoModel(const LoadArguments& load) {
    LoadOutcome outcome;
    gTextureRequests.clear();
    Model.TextureLoader = &LoadAndRecordTexture;
    const auto start = std::chrono::steady_clock::now();
    try {
        outcome.result = LoadBOD(Model, load.file, load.textureFolder);
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

int ExitStatus(const LoadOutcome& outcome) {
    if (!outcome.result) {
        std::fprintf(stderr, "%s\n", outcome.error.c_str());
        return kExitRaised;
    }
    if (!*outcome.result) {
        std::fprintf(stderr, "%s\n", kReadErrorText);
        return kExitRefused;
    }
    return kExitLoaded;
}

// The context every load needs. Null, with the reason on stderr, when none can be had.
std::unique_ptr<HeadlessContext> MakeContext() {
    try {
        return std::make_unique<HeadlessContext>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: no OpenGL context: %s\n", kProgram, error.what());
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// info

int RunInfo(const Arguments& args) {
    const LoadArguments load = ParseLoadArguments(args);
    const auto context = MakeContext();
    if (!context) return kExitRaised;
    const LoadOutcome outcome = LoadIntoModel(load);
    if (!outcome.result || !*outcome.result) return ExitStatus(outcome);

    const ModelStore& store = Model;
    std::string numbers;
    std::vector<int32_t> seen;
    auto addNumber = [&](int32_t number) {
        if (std::find(seen.begin(), seen.end(), number) != seen.end()) return;
        seen.push_back(number);
        numbers += (numbers.empty() ? "" : " ") + std::to_string(number);
    };
    for (const MaterialInfo& material : store.Materials) addNumber(material.TextureNumber);
    for (int32_t number : store.TextureIds) addNumber(number);

    std::vector<std::string> missing;
    for (const TextureRequest& request : gTextureRequests) {
        if (!request.present && std::find(missing.begin(), missing.end(), request.fileName) == missing.end())
            missing.push_back(request.fileName);
    }

    std::printf("Model: %s\n", load.file.c_str());
    std::printf("Triangles: %d\n", store.FaceCount);
    std::printf("Vertices: %zu\n", store.Vertices.size());
    std::printf("Materials: %zu\n", store.Materials.size());
    std::printf("Texture numbers: %s\n", numbers.empty() ? "none" : numbers.c_str());
    std::printf("Missing texture files: %zu\n", missing.size());
    for (const std::string& name : missing) std::printf("  %s\n", name.c_str());
    std::printf("Extent: %d (largest |X| %d, |Y| %d, |Z| %d)\n", store.ModelExtent, store.MaxAbsX, store.MaxAbsY,
                store.MaxAbsZ);
    std::printf("Load time: %.1f ms\n", outcome.milliseconds);
    return kExitLoaded;
}

// ---------------------------------------------------------------------------------------------------------
// dump: JSON. Numbers are written in the shortest form that reads back to the same float or double. JSON has
// no NaN or infinities: those are written as the strings "NaN", "Infinity" and "-Infinity". Strings are UTF-8;
// a byte that is not part of valid UTF-8 (a file name may hold any bytes) is written as the escape
// \udc80..\udcff of its value, the convention that lets a reader recover the bytes exactly.

class JsonWriter {
public:
    explicit JsonWriter(std::FILE* file) : file_(file) {}

    // Hands what has been written so far to the file once it is large: a dump of a million triangles is
    // never held whole. False once a write has failed.
    bool flush(size_t atLeast = 0) {
        if (out_.size() < atLeast) return ok_;
        if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) ok_ = false;
        out_.clear();
        return ok_;
    }

    void raw(const char* s) { out_ += s; }
    void key(const char* name) {
        out_ += '"';
        out_ += name;
        out_ += "\": ";
    }
    void number(int64_t value) {
        char buffer[32];
        out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    }
    template <typename Float>
    void real(Float value) {
        if (std::isnan(value)) {
            out_ += "\"NaN\"";
        } else if (std::isinf(value)) {
            out_ += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        } else {
            char buffer[64];
            out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        }
    }
    template <typename T>
    void array(const T* values, size_t count) {
        out_ += '[';
        for (size_t i = 0; i < count; ++i) {
            if (i) out_ += ", ";
            if constexpr (std::is_floating_point_v<T>)
                real(values[i]);
            else
                number(values[i]);
        }
        out_ += ']';
    }
    void string(std::string_view text) {
        out_ += '"';
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                const size_t length = Utf8SequenceLength(text.substr(i));
                if (length == 0) {
                    escape(0xDC00 + c);
                    ++i;
                } else {
                    out_.append(text.substr(i, length));
                    i += length;
                }
                continue;
            }
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (c < 0x20)
                        escape(c);
                    else
                        out_ += static_cast<char>(c);
            }
            ++i;
        }
        out_ += '"';
    }

private:
    void escape(unsigned code) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
        out_ += buffer;
    }

    // Length of the well-formed UTF-8 sequence at the start of s (lead byte >= 0x80), 0 when there is none:
    // no overlong forms, no surrogates, nothing beyond U+10FFFF.
    static size_t Utf8SequenceLength(std::string_view s) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
        const unsigned char lead = byte(0);
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
        for (size_t i = 2; i < length; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
        return length;
    }

    std::FILE* file_;
    std::string out_;
    bool ok_ = true;
};

void WriteMaterial(JsonWriter& json, const MaterialInfo& m) {
    json.raw("{");
    json.key("Version"), json.number(m.Version), json.raw(", ");
    json.key("Number"), json.number(m.Number), json.raw(", ");
    json.key("TextureNumber"), json.number(m.TextureNumber), json.raw(", ");
    json.key("Ambient"), json.array(m.Ambient, 4), json.raw(", ");
    json.key("Diffuse"), json.array(m.Diffuse, 4), json.raw(", ");
    json.key("Specular"), json.array(m.Specular, 4), json.raw(", ");
    json.key("Alpha"), json.real(m.Alpha), json.raw(", ");
    json.key("Emission"), json.array(m.Emission, 4), json.raw(", ");
    json.key("Shininess"), json.real(m.Shininess), json.raw(", ");
    json.key("Spare15"), json.real(m.Spare15), json.raw(", ");
    json.key("Spare16"), json.number(m.Spare16), json.raw(", ");
    json.key("TwoSided"), json.number(m.TwoSided), json.raw(", ");
    json.key("Spare18"), json.array(m.Spare18, 3), json.raw(", ");
    json.key("SphereMap"), json.number(m.SphereMap), json.raw(", ");
    json.key("Spare22"), json.array(m.Spare22, 2);
    json.raw("}");
}

void WriteFace(JsonWriter& json, const FaceInfo& f) {
    json.raw("{");
    json.key("Normal"), json.array(f.Normal, 3), json.raw(", ");
    json.key("Material"), json.number(f.Material), json.raw(", ");
    json.key("Vertex"), json.array(f.Vertex, 3), json.raw(", ");
    json.key("Kind"), json.number(f.Kind), json.raw(", ");
    json.key("KindValue"), json.number(f.KindValue), json.raw(", ");
    json.key("UV"), json.array(f.UV, 6), json.raw(", ");
    json.key("UV2"), json.array(f.UV2, 6);
    json.raw("}");
}

// One record a line, so that two dumps compare line by line.
template <typename T, typename WriteOne>
void WriteList(JsonWriter& json, const char* name, const std::vector<T>& items, WriteOne writeOne) {
    json.raw(",\n");
    json.key(name);
    json.raw("[");
    for (size_t i = 0; i < items.size(); ++i) {
        json.raw(i ? ",\n  " : "\n  ");
        writeOne(json, items[i]);
        json.flush(size_t(1) << 20);
    }
    json.raw(items.empty() ? "]" : "\n]");
}

int RunDump(const Arguments& args) {
    const LoadArguments load = ParseLoadArguments(args);
    const auto context = MakeContext();
    if (!context) return kExitRaised;
    const LoadOutcome outcome = LoadIntoModel(load);

    const ModelStore& store = Model;
    JsonWriter json(stdout);
    json.raw("{");
    json.key("result");
    json.raw(!outcome.result ? "null" : *outcome.result ? "true" : "false");
    if (!outcome.result) {
        json.raw(",\n");
        json.key("error");
        json.string(outcome.error);
    }
    json.raw(",\n");
    json.key("FaceCount"), json.number(store.FaceCount), json.raw(",\n");
    json.key("MaterialCount"), json.number(store.MaterialCount), json.raw(",\n");
    json.key("ModelExtent"), json.number(store.ModelExtent), json.raw(",\n");
    const int32_t maxAbs[3] = {store.MaxAbsX, store.MaxAbsY, store.MaxAbsZ};
    json.key("MaxAbs"), json.array(maxAbs, 3), json.raw(",\n");
    json.key("TextureIds"), json.array(store.TextureIds.data(), store.TextureIds.size());
    WriteList(json, "materials", store.Materials, WriteMaterial);
    WriteList(json, "vertices", store.Vertices, [](JsonWriter& j, const PointInfo& p) {
        const int32_t xyz[3] = {p.X, p.Y, p.Z};
        j.array(xyz, 3);
    });
    WriteList(json, "faces", store.Faces, WriteFace);
    json.raw("}\n");

    if (!json.flush() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write the dump: %s\n", kProgram, std::strerror(errno));
        return kExitRaised;
    }
    return ExitStatus(outcome);
}

// ---------------------------------------------------------------------------------------------------------
// render and thumbnail: one frame as the viewer draws it, written as a PNG.

// "--name VALUE" or "--name=VALUE"; true when args[i] is that option, with i moved past its value.
bool TakeValue(const Arguments& args, size_t& i, const char* name, std::string& value) {
    const std::string& arg = args[i];
    const size_t length = std::strlen(name);
    if (arg.compare(0, length, name) != 0) return false;
    if (arg.size() == length) {
        if (i + 1 == args.size()) throw UsageError(std::string(name) + " needs a value");
        value = args[++i];
        return true;
    }
    if (arg[length] != '=') return false;
    value = arg.substr(length + 1);
    return true;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    const char* end = text.data() + text.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>) {
        result = std::from_chars(text.data(), end, value);
    } else {
        result = std::from_chars(text.data(), end, value, base);
    }
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// A side of a picture, within what one framebuffer and one read-back can hold comfortably.
constexpr int kMaxPictureSide = 8192;

int ParseSide(std::string_view text, const char* what) {
    int side = 0;
    if (!ParseNumber(text, side) || side < 1 || side > kMaxPictureSide)
        throw UsageError(std::string(what) + " must be a whole number from 1 to " + std::to_string(kMaxPictureSide) +
                         ", not '" + std::string(text) + "'");
    return side;
}

// WxH, e.g. 800x600.
void ParseSize(const std::string& text, RenderRequest& request) {
    const size_t x = text.find('x');
    if (x == std::string::npos) throw UsageError("--size takes WIDTHxHEIGHT, not '" + text + "'");
    request.Width = ParseSide(std::string_view(text).substr(0, x), "the width");
    request.Height = ParseSide(std::string_view(text).substr(x + 1), "the height");
}

// A COLORREF as 0xBBGGRR (hexadecimal with 0x, or decimal); only the low 24 bits count, as in the viewer.
int32_t ParseColour(const std::string& text) {
    uint32_t value = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!(hex ? ParseNumber(std::string_view(text).substr(2), value, 16) : ParseNumber(text, value)) ||
        value > 0xFFFFFFu)
        throw UsageError("--background takes a colour 0xBBGGRR, not '" + text + "'");
    return static_cast<int32_t>(value);
}

void ParseTurn(const std::string& text, RenderRequest& request) {
    const size_t comma = text.find(',');
    constexpr int32_t kLimit = 1000000;  // pixels of one mouse move; far beyond any screen
    int32_t dx = 0, dy = 0;
    if (comma == std::string::npos || !ParseNumber(std::string_view(text).substr(0, comma), dx) ||
        !ParseNumber(std::string_view(text).substr(comma + 1), dy) || std::abs(dx) > kLimit || std::abs(dy) > kLimit)
        throw UsageError("--turn takes DX,DY in pixels, not '" + text + "'");
    request.Turn = true;
    request.TurnX = dx;
    request.TurnY = dy;
}

float ParseDistance(const std::string& text) {
    float distance = 0;
    if (!ParseNumber(text, distance)) throw UsageError("--distance takes a number, not '" + text + "'");
    // Refused like a mouse move that would leave the range, not clamped.
    if (!ViewDistanceInRange(distance))
        throw UsageError("--distance must lie within 1 to 25, not '" + text + "'");
    return distance;
}

struct RenderArguments {
    RenderRequest request;
    std::string output;
    bool withAlpha = false;
    bool printTimes = false;
};

RenderArguments ParseRenderArguments(const Arguments& args) {
    RenderArguments parsed;
    RenderRequest& request = parsed.request;
    std::optional<std::string> file, textures;
    bool optionsEnded = false;
    std::string value;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (file) throw UsageError("more than one model file given");
            file = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-o" || TakeValue(args, i, "--output", value)) {
            if (arg == "-o") {
                if (i + 1 == args.size()) throw UsageError("-o needs a file name");
                value = args[++i];
            }
            parsed.output = value;
        } else if (TakeValue(args, i, "--size", value)) {
            ParseSize(value, request);
        } else if (TakeValue(args, i, "--textures", value)) {
            textures = value;
        } else if (TakeValue(args, i, "--mode", value)) {
            if (value == "points") request.ModelType = "Points";
            else if (value == "lines") request.ModelType = "Lines";
            else if (value == "fill") request.ModelType = "Fill";
            else throw UsageError("--mode takes points, lines or fill, not '" + value + "'");
        } else if (TakeValue(args, i, "--background", value)) {
            request.BackgroundColor = ParseColour(value);
        } else if (TakeValue(args, i, "--turn", value)) {
            ParseTurn(value, request);
        } else if (TakeValue(args, i, "--distance", value)) {
            request.ViewDistance = ParseDistance(value);
        } else if (arg == "--glow") {
            request.View.Lights = true;
        } else if (arg == "--transparency") {
            request.View.Transp = true;
        } else if (arg == "--texture") {
            request.View.UseTextures = true;
        } else if (arg == "--no-material-color") {
            request.View.MaterialColor = false;
        } else if (arg == "--inside") {
            request.View.ViewPosition = false;
        } else if (arg == "--alpha") {
            parsed.withAlpha = true;
            request.TransparentBackground = true;
        } else if (arg == "--times") {
            parsed.printTimes = true;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    if (parsed.output.empty()) throw UsageError("no output picture given (-o OUT.png)");
    if (file) request.ModelFile = *file;
    if (textures) request.TextureFolder = platform::IncludeTrailingSlash(*textures);
    // With no folder given the texture folder is the model file's own: RenderModel takes it from the name.
    return parsed;
}

// Loads, draws and writes; the exit status of info and dump, and 1 when the picture cannot be written.
int RenderToFile(const RenderArguments& args) {
    const auto context = MakeContext();
    if (!context) return kExitRaised;
    RenderedImage image;
    RenderTimes times;
    bool loaded = false;
    try {
        loaded = RenderModel(*context, args.request, image, &times);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kExitRaised;
    }
    if (!loaded) {
        std::fprintf(stderr, "%s\n", kReadErrorText);
        return kExitRefused;
    }
    const auto encodeStart = std::chrono::steady_clock::now();
    std::string error;
    if (!WritePNG(args.output, image, args.withAlpha, error)) {
        std::fprintf(stderr, "%s: cannot write the picture %s\n", kProgram, error.c_str());
        return kExitRaised;
    }
    if (args.printTimes) {
        const double encodeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - encodeStart).count();
        std::fprintf(stderr, "load %.1f ms, frame %.1f ms, png %.1f ms\n", times.LoadMs, times.FrameMs, encodeMs);
    }
    return kExitLoaded;
}

int RunRender(const Arguments& args) { return RenderToFile(ParseRenderArguments(args)); }

// thumbnail -s SIZE INPUT OUTPUT, as a thumbnailer entry runs it: a square picture on a transparent
// background with the model in its middle and its textures on. It must work where a file manager's sandbox
// leaves nothing but the input file: no display (the context is headless), no home (the GL shader cache is
// kept off), and textures that cannot be read are drawn grey.
int RunThumbnail(const Arguments& args) {
    RenderArguments parsed;
    std::vector<std::string> files;
    std::string value;
    bool sized = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-s" || TakeValue(args, i, "--size", value)) {
            if (args[i] == "-s") {
                if (i + 1 == args.size()) throw UsageError("-s needs a size");
                value = args[++i];
            }
            parsed.request.Width = parsed.request.Height = ParseSide(value, "the size");
            sized = true;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            throw UsageError("unknown option " + args[i]);
        } else {
            files.push_back(args[i]);
        }
    }
    if (!sized) throw UsageError("no size given (-s SIZE)");
    if (files.size() != 2) throw UsageError("thumbnail takes an input model and an output picture");
    parsed.request.ModelFile = files[0];
    parsed.output = files[1];
    parsed.request.View.UseTextures = true;
    parsed.request.TransparentBackground = true;
    parsed.request.CenterModel = true;
    parsed.request.TolerateBadTextures = true;
    parsed.withAlpha = true;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    return RenderToFile(parsed);
}

// ---------------------------------------------------------------------------------------------------------

const Command kCommands[] = {
    {"info", "FILE [--textures DIR]", "load a model and print a short summary", RunInfo},
    {"dump", "FILE [--textures DIR]", "load a model and print the whole model store as JSON", RunDump},
    {"render", "[FILE] -o OUT.png [options]", "draw the model (or the built-in one) as the viewer does", RunRender},
    {"thumbnail", "-s SIZE INPUT OUTPUT", "a SIZE x SIZE picture for file managers", RunThumbnail},
};

std::string UsageText() {
    std::string text = std::string("Usage: ") + kProgram + " COMMAND ARGUMENTS\n       " + kProgram +
                       " --help | --version\n\nCommands:\n";
    for (const Command& command : kCommands) {
        const std::string line = std::string("  ") + command.name + " " + command.synopsis;
        text += line + std::string(line.size() < 34 ? 34 - line.size() : 1, ' ') + command.summary + "\n";
    }
    text +=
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
        "\nExit status: 0 the model loaded; 1 the load raised an error (its text on stderr) or no OpenGL\n"
        "context could be had; 2 the file was refused (a package that does not unpack, a version line);\n"
        "64 a usage error.\n"
        "\ndump writes numbers in the shortest form that reads back to the same float or double; NaN and\n"
        "infinities as the strings \"NaN\", \"Infinity\", \"-Infinity\"; bytes of a text that are not UTF-8 as\n"
        "the escapes \\udc80..\\udcff.\n";
    return text;
}

int UsageFailure(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, problem.c_str(), UsageText().c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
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
