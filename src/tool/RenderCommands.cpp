// render and thumbnail: one frame as the viewer draws it, written as a PNG.
#include "Commands.h"
#include "ModelRender.h"
#include "Platform.h"
#include "ToolCommon.h"
#include "ViewArguments.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace vorlan::tool {
namespace {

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
    // Compared with both ends instead of through std::abs, which has no result for -2147483648.
    const auto inRange = [](int32_t delta) { return delta >= -kLimit && delta <= kLimit; };
    int32_t dx = 0, dy = 0;
    if (comma == std::string::npos || !ParseNumber(std::string_view(text).substr(0, comma), dx) ||
        !ParseNumber(std::string_view(text).substr(comma + 1), dy) || !inRange(dx) || !inRange(dy))
        throw UsageError("--turn takes DX,DY in pixels, not '" + text + "'");
    request.Turn = true;
    request.TurnX = dx;
    request.TurnY = dy;
}

float ParseDistance(const std::string& text) {
    float distance = 0;
    if (!ParseNumber(text, distance)) throw UsageError("--distance takes a number, not '" + text + "'");
    // Refused like a mouse move that would leave the range, not clamped.
    if (!ViewDistanceInRange(distance)) throw UsageError("--distance must lie within 1 to 25, not '" + text + "'");
    return distance;
}

// The process's mapped and resident bytes, from /proc/self/statm (pages); 0 when it cannot be read.
struct ProcessMemory {
    uint64_t mapped = 0;
    uint64_t resident = 0;
};
ProcessMemory ReadProcessMemory() {
    ProcessMemory memory;
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm) return memory;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, statm) != nullptr;
    std::fclose(statm);
    if (!read) return memory;
    char* end = nullptr;
    const unsigned long long pages = std::strtoull(line, &end, 10);
    const unsigned long long residentPages = std::strtoull(end, nullptr, 10);
    const uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    memory.mapped = pages * pageSize;
    memory.resident = residentPages * pageSize;
    return memory;
}

// What a thumbnail may cost: it runs unattended on every file a user downloads.
struct Budget {
    double seconds = 10;        // wall time from the start of the command
    uint64_t mebibytes = 1024;  // resident memory of the whole process
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Stops the process, with a line on stderr and exit status 1, when the budget runs out while the model is read
// and drawn. Memory is also held by an address-space limit, so that one large allocation fails at once (as
// "Not enough memory to load the model") instead of between two looks. Disarmed before the picture is
// written: once it is, the process ends only by itself, and a picture is whole or absent.
class Watchdog {
public:
    explicit Watchdog(const Budget& budget) : budget_(budget) {
        const uint64_t limit = budget.mebibytes << 20;
        // What the process has mapped so far (the GL driver's threads and libraries) plus the budget.
        struct rlimit space {};
        const uint64_t mapped = ReadProcessMemory().mapped;
        if (mapped > 0 && getrlimit(RLIMIT_AS, &space) == 0) {
            const rlim_t wanted = static_cast<rlim_t>(mapped + limit);
            if (space.rlim_max == RLIM_INFINITY || wanted < space.rlim_max) {
                space.rlim_cur = wanted;
                setrlimit(RLIMIT_AS, &space);
            }
        }
        thread_ = std::thread([this, limit] { Watch(limit); });
    }
    ~Watchdog() { Disarm(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Disarm() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            disarmed_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Watch(uint64_t limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto deadline = budget_.start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(budget_.seconds));
        for (;;) {
            if (wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return disarmed_; })) return;
            if (std::chrono::steady_clock::now() >= deadline)
                Stop("took longer than " + Format(budget_.seconds) + " s");
            if (ReadProcessMemory().resident > limit)
                Stop("needed more than " + std::to_string(budget_.mebibytes) + " MiB of memory");
        }
    }
    [[noreturn]] static void Stop(const std::string& why) {
        std::fprintf(stderr, "%s: the thumbnail %s; stopped\n", kProgram, why.c_str());
        std::fflush(stderr);
        _exit(kExitRaised);
    }
    static std::string Format(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

    Budget budget_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::thread thread_;
};

struct RenderArguments {
    RenderRequest request;
    std::string output;
    bool withAlpha = false;
    bool printTimes = false;
    std::optional<Budget> budget;  // thumbnails only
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
        } else if (TakeViewOption(args, i, request)) {
            // --mode and the display options' flags
        } else if (TakeValue(args, i, "--background", value)) {
            request.BackgroundColor = ParseColour(value);
        } else if (TakeValue(args, i, "--turn", value)) {
            ParseTurn(value, request);
        } else if (TakeValue(args, i, "--distance", value)) {
            request.ViewDistance = ParseDistance(value);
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
    std::optional<Watchdog> watchdog;
    if (args.budget) watchdog.emplace(*args.budget);
    RenderedImage image;
    RenderTimes times;
    bool loaded = false;
    try {
        loaded = RenderModel(*context, args.request, image, &times);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kExitRaised;
    }
    if (watchdog) watchdog->Disarm();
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

}  // namespace

int RunRender(const Arguments& args) { return RenderToFile(ParseRenderArguments(args)); }

// thumbnail -s SIZE INPUT OUTPUT, as a thumbnailer entry runs it: a square picture on a transparent
// background with the model in its middle and its textures on. It must work where a file manager's sandbox
// leaves nothing but the input file: no display (the context is headless), no home (the GL shader cache is
// kept off), and textures that cannot be read are drawn grey. Textures are decoded at the smallest reduced
// scale that still fills the picture. It has a budget of time and memory (--time-limit SECONDS, default 10;
// --memory-limit MIB, default 1024): beyond it the command stops, writes nothing and exits with 1, so the file
// manager shows its own icon.
int RunThumbnail(const Arguments& args) {
    RenderArguments parsed;
    parsed.budget.emplace();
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
        } else if (TakeValue(args, i, "--time-limit", value)) {
            double seconds = 0;
            if (!ParseNumber(value, seconds) || !(seconds > 0) || seconds > 86400)
                throw UsageError("--time-limit takes seconds from above 0 to 86400, not '" + value + "'");
            parsed.budget->seconds = seconds;
        } else if (TakeValue(args, i, "--memory-limit", value)) {
            uint32_t mebibytes = 0;
            if (!ParseNumber(value, mebibytes) || mebibytes < 1 || mebibytes > (1u << 20))
                throw UsageError("--memory-limit takes MiB from 1 to 1048576, not '" + value + "'");
            parsed.budget->mebibytes = mebibytes;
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
    parsed.request.TextureScaleSide = parsed.request.Width;
    parsed.withAlpha = true;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    return RenderToFile(parsed);
}

}  // namespace vorlan::tool
