// render and thumbnail: one frame as the viewer draws it, written as a PNG or JPEG; several models in one
// process share one OpenGL context, so a library of models pays for the context and the shaders once.
#include "Commands.h"
#include "ModelRender.h"
#include "PictureOutput.h"
#include "Platform.h"
#include "Progress.h"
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
#include <new>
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

// What drawing one model may cost. A thumbnail runs unattended on every file a user downloads, so it always has
// one; render only when asked.
struct Budget {
    double seconds = 0;      // wall time from the start of the model; 0: no limit
    uint64_t mebibytes = 0;  // resident memory of the whole process; 0: no limit
};

// The advice a failed allocation gives: the budget to raise, where there is one.
std::string MemoryAdvice(const std::optional<Budget>& budget) {
    if (!budget || budget->mebibytes == 0) return "";
    return "raise --memory-limit (now " + std::to_string(budget->mebibytes) + " MiB)";
}

// Stops the process, with a line on stderr and exit status 1, when the budget runs out while the model is read
// and drawn. Memory is also held by an address-space limit, so that one large allocation fails at once (as
// "Not enough memory ...") instead of between two looks. Disarmed before the picture is written: once it is,
// the process ends only by itself, and a picture is whole or absent.
class Watchdog {
public:
    Watchdog(const Budget& budget, std::string model) : budget_(budget), model_(std::move(model)) {
        const uint64_t limit = budget.mebibytes << 20;
        if (limit > 0) {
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
        const auto deadline = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(budget_.seconds));
        for (;;) {
            if (wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return disarmed_; })) return;
            if (budget_.seconds > 0 && std::chrono::steady_clock::now() >= deadline)
                Stop("took longer than " + Format(budget_.seconds) + " s (--time-limit)");
            if (limit > 0 && ReadProcessMemory().resident > limit)
                Stop("needed more than " + std::to_string(budget_.mebibytes) + " MiB of memory (--memory-limit)");
        }
    }
    [[noreturn]] void Stop(const std::string& why) const {
        Say(model_ + ": the picture " + why + "; stopped");
        std::fflush(stderr);
        _exit(kExitRaised);
    }
    static std::string Format(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

    Budget budget_;
    std::string model_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    std::thread thread_;
};

struct RenderArguments {
    RenderRequest request;
    std::vector<std::string> inputs;  // model files and folders; none: the built-in model
    std::string output;               // -o
    std::optional<PictureFormat> format;
    bool withAlpha = false;
    bool printTimes = false;
    std::optional<Budget> budget;
};

// --time-limit and --memory-limit, which render and thumbnail share. True when args[i] is one.
bool ParseBudgetOption(const Arguments& args, size_t& i, std::optional<Budget>& budget) {
    std::string value;
    if (TakeValue(args, i, "--time-limit", value)) {
        double seconds = 0;
        if (!ParseNumber(value, seconds) || !(seconds > 0) || seconds > 86400)
            throw UsageError("--time-limit takes seconds from above 0 to 86400, not '" + value + "'");
        if (!budget) budget.emplace();
        budget->seconds = seconds;
        return true;
    }
    if (TakeValue(args, i, "--memory-limit", value)) {
        uint32_t mebibytes = 0;
        if (!ParseNumber(value, mebibytes) || mebibytes < 1 || mebibytes > (1u << 20))
            throw UsageError("--memory-limit takes MiB from 1 to 1048576, not '" + value + "'");
        if (!budget) budget.emplace();
        budget->mebibytes = mebibytes;
        return true;
    }
    return false;
}

// -o OUT or --output OUT. True when args[i] is one.
bool ParseOutputOption(const Arguments& args, size_t& i, std::string& output) {
    if (args[i] == "-o") {
        if (i + 1 == args.size()) throw UsageError("-o needs a file name");
        output = args[++i];
        return true;
    }
    return TakeValue(args, i, "--output", output);
}

// Takes arg as an input (a name, "-" for standard input, or anything after "--") or as the "--" itself; false
// for an option, which the caller's own rules take.
bool TakeInput(const std::string& arg, bool& optionsEnded, std::vector<std::string>& inputs) {
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
        inputs.push_back(arg);
        return true;
    }
    if (arg != "--") return false;
    optionsEnded = true;
    return true;
}

RenderArguments ParseRenderArguments(const Arguments& args) {
    RenderArguments parsed;
    RenderRequest& request = parsed.request;
    std::optional<std::string> textures;
    bool optionsEnded = false;
    std::string value;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (TakeInput(arg, optionsEnded, parsed.inputs) || ParseOutputOption(args, i, parsed.output) ||
            TakeViewOption(args, i, request) || ParseBudgetOption(args, i, parsed.budget)) {
            // Taken: a model or folder to draw, the "--" that ends the options, or an option of its own parser
            // (the output, --mode and the display options' flags, the budget).
        } else if (TakeValue(args, i, "--format", value)) {
            parsed.format = ParsePictureFormat(value);
        } else if (TakeValue(args, i, "--size", value)) {
            ParseSize(value, request);
        } else if (TakeValue(args, i, "--textures", value)) {
            textures = value;
        } else if (TakeValue(args, i, "--background", value)) {
            request.BackgroundColor = ParseColour(value);
        } else if (TakeValue(args, i, "--turn", value)) {
            ParseTurn(value, request);
        } else if (TakeValue(args, i, "--distance", value)) {
            request.ViewDistance = ParseDistance(value);
        } else if (arg == "--fit") {
            request.CenterModel = true;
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
    if (textures) request.TextureFolder = platform::IncludeTrailingSlash(*textures);
    // With no folder given the texture folder is the model file's own: RenderModel takes it from the name.
    return parsed;
}

struct PictureJob {
    std::string input;   // "" for the built-in model
    std::string output;  // a file, or "-"
    PictureFormat format = PictureFormat::Png;
};

// One picture a model: a single model to a file or "-", or (several models, a folder of them, or an output
// that is a folder) each model to a picture named after it in the output folder.
std::vector<PictureJob> PlanPictures(const RenderArguments& args, std::optional<PictureFormat> fallback) {
    if (!OutputIsFolder(args.output, args.inputs)) {
        const std::string input = args.inputs.empty() ? std::string() : args.inputs.front();
        return {{input, args.output, ChoosePictureFormat(args.output, args.format, fallback)}};
    }
    const PictureFormat format = args.format.value_or(fallback.value_or(PictureFormat::Png));
    std::vector<PictureJob> jobs;
    for (const BatchItem& item : PlanBatch(args.inputs, args.output, IsModelFileName, PictureExtension(format)))
        jobs.push_back({item.input, item.output, format});
    return jobs;
}

// Loads, draws and writes one picture in the shared context; the exit status of info and dump, and 1 when the
// picture cannot be written. In a batch every message names its model.
int DrawPicture(HeadlessContext& context, const RenderArguments& args, const PictureJob& job, bool batch) {
    const auto fail = [&](const std::string& text) { Say(batch ? job.input + ": " + text : text); };
    if (job.format == PictureFormat::Jpeg && args.withAlpha) throw UsageError("a JPEG picture has no transparency");
    // The picture's own bytes (colour and depth buffers, the read-back and its copy) against the budget before
    // anything is allocated: the driver reports a buffer it cannot have only as an incomplete framebuffer.
    constexpr uint64_t kBytesAPixel = 16;
    const uint64_t pictureBytes =
        static_cast<uint64_t>(args.request.Width) * static_cast<uint64_t>(args.request.Height) * kBytesAPixel;
    if (args.budget && args.budget->mebibytes > 0 && pictureBytes > (args.budget->mebibytes << 20)) {
        fail(NotEnoughMemory(MemoryAdvice(args.budget)));
        return kExitRaised;
    }
    std::optional<ModelInput> input;
    RenderRequest request = args.request;
    std::optional<Watchdog> watchdog;
    if (args.budget) watchdog.emplace(*args.budget, job.input.empty() ? std::string("the built-in model") : job.input);
    RenderedImage image;
    RenderTimes times;
    bool loaded = false;
    try {
        if (!job.input.empty()) {
            input.emplace(job.input);
            request.ModelFile = input->Path();
            if (request.TextureFolder.empty()) request.TextureFolder = input->DefaultTextureFolder();
        }
        ProgressBar progress("drawing " + (job.input.empty() ? std::string("the built-in model") : job.input));
        loaded = RenderModel(context, request, image, &times);
    } catch (const std::bad_alloc&) {
        fail(NotEnoughMemory(MemoryAdvice(args.budget)));
        return kExitRaised;
    } catch (const std::exception& error) {
        fail(input ? input->InMessages(DescribeError(error)) : DescribeError(error));
        return kExitRaised;
    }
    if (watchdog) watchdog->Disarm();
    if (!loaded) {
        fail(kReadErrorText);
        return kExitRefused;
    }
    const auto encodeStart = std::chrono::steady_clock::now();
    std::string error;
    bool written = false;
    try {
        written = WritePicture(job.output, image, job.format, args.withAlpha, error);
    } catch (const std::bad_alloc&) {
        error = NotEnoughMemory(MemoryAdvice(args.budget));
    }
    if (!written) {
        fail("cannot write the picture " + error);
        return kExitRaised;
    }
    if (batch) std::printf("%s -> %s\n", job.input.c_str(), job.output.c_str());
    if (args.printTimes) {
        const double encodeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - encodeStart).count();
        Say("load " + FormatMs(times.LoadMs) + " ms, frame " + FormatMs(times.FrameMs) + " ms, encoding " +
            FormatMs(encodeMs) + " ms");
    }
    return kExitLoaded;
}

int DrawPictures(const RenderArguments& args, std::optional<PictureFormat> fallback) {
    const std::vector<PictureJob> jobs = PlanPictures(args, fallback);
    if (jobs.empty()) {
        Say("no model files to draw");
        return kExitRaised;
    }
    const bool batch = OutputIsFolder(args.output, args.inputs);
    std::unique_ptr<HeadlessContext> context;
    try {
        context = MakeContext();
    } catch (const std::bad_alloc&) {
        Say(NotEnoughMemory(MemoryAdvice(args.budget)));
        return kExitRaised;
    }
    if (!context) return kExitRaised;
    int status = kExitLoaded;
    for (const PictureJob& job : jobs) {
        const int one = DrawPicture(*context, args, job, batch);
        if (status == kExitLoaded) status = one;
    }
    return status;
}

}  // namespace

int RunRender(const Arguments& args) { return DrawPictures(ParseRenderArguments(args), std::nullopt); }

// thumbnail -s SIZE INPUT OUTPUT, as a thumbnailer entry runs it: a square picture on a transparent
// background with the model in its middle and its textures on. It must work where a file manager's sandbox
// leaves nothing but the input file: no display (the context is headless), no home (the GL shader cache is
// kept off), and textures that cannot be read are drawn grey. Textures are decoded at the smallest reduced
// scale that still fills the picture. It has a budget of time and memory (--time-limit SECONDS, default 10;
// --memory-limit MIB, default 1024): beyond it the command stops, writes nothing and exits with 1, so the file
// manager shows its own icon. With -o FOLDER it takes several models (and folders of them).
int RunThumbnail(const Arguments& args) {
    RenderArguments parsed;
    parsed.budget = Budget{10, 1024};
    std::string value;
    bool sized = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (TakeInput(arg, optionsEnded, parsed.inputs) || ParseOutputOption(args, i, parsed.output) ||
            ParseBudgetOption(args, i, parsed.budget)) {
            // Taken: a model or folder to draw, the "--" that ends the options, the output or the budget.
        } else if (arg == "-s" || TakeValue(args, i, "--size", value)) {
            if (arg == "-s") {
                if (i + 1 == args.size()) throw UsageError("-s needs a size");
                value = args[++i];
            }
            parsed.request.Width = parsed.request.Height = ParseSide(value, "the size");
            sized = true;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    if (!sized) throw UsageError("no size given (-s SIZE)");
    if (parsed.output.empty()) {
        if (parsed.inputs.size() != 2)
            throw UsageError("thumbnail takes an input model and an output picture, or models and -o FOLDER");
        parsed.output = parsed.inputs.back();
        parsed.inputs.pop_back();
    } else if (parsed.inputs.empty()) {
        throw UsageError("no model file given");
    }
    parsed.request.View.UseTextures = true;
    parsed.request.TransparentBackground = true;
    parsed.request.CenterModel = true;
    parsed.request.TolerateBadTextures = true;
    parsed.request.TextureScaleSide = parsed.request.Width;
    parsed.withAlpha = true;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // File managers name the output as they like (often with no extension): a thumbnail is a PNG whatever
    // its name, unless the name says it is another format.
    if (parsed.output != "-" && PictureFormatOf(parsed.output).value_or(PictureFormat::Png) != PictureFormat::Png)
        throw UsageError("a thumbnail is a PNG picture, not " + parsed.output);
    return DrawPictures(parsed, PictureFormat::Png);
}

}  // namespace vorlan::tool
