// vorlan-drag-bench [--rings N] [--sides N] [--rounds N] [--moves N]: frames a second while the mouse drags the
// largest model the format allows (the benchmark torus at 2048 x 2048: 8,388,608 triangles), drawn in full
// against its reduced picture, headless, at the window's size. The two kinds of drag alternate, round after
// round (which goes first changes every round), and the ratio reduced / full of each round is printed with the
// median, the smallest and the largest. Frames a second are counted on the process's CPU time (the rasteriser's
// threads included), which other work on a busy machine does not inflate, and on the wall clock, which it does.
// Not a test: the figures belong to this machine at this moment.
#include "BODLoader.h"
#include "HeadlessContext.h"
#include "ModelGenerator.h"
#include "Scene.h"
#include "ViewControls.h"

#include <GL/gl.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

int Count(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 100000) {
        std::fprintf(stderr, "%s takes a whole number from 1 to 100000, not '%s'\n", option, text);
        std::exit(2);
    }
    return static_cast<int>(value);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t m = values.size();
    return m % 2 ? values[m / 2] : (values[m / 2 - 1] + values[m / 2]) / 2;
}

struct Rate {
    double cpu;   // frames a second of process CPU time
    double wall;  // frames a second of the wall clock
};

// One drag from the same start: `moves` mouse moves of the left button, a frame after each, as the window
// draws them.
Rate DragFramesPerSecond(int moves, const std::function<void(const CameraState&, const ViewOptions&)>& drawFrame) {
    CameraState camera;
    const ViewOptions view;
    NavigateMouseMove(camera, view, 0, 400, 300);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    for (int i = 1; i <= moves; ++i) {
        NavigateMouseMove(camera, view, kMouseLeft, 400 + 6 * i, 300 + 2 * i);
        drawFrame(camera, view);
        glFinish();
    }
    return {moves / (CpuSeconds() - cpuStart), moves / Seconds(start)};
}

void PrintSpread(const char* label, const std::vector<double>& values, const char* unit) {
    std::printf("%-34s median %8.2f %s [%.2f .. %.2f]\n", label, Median(values), unit,
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
    modelgen::LargeModelOptions options;
    options.rings = 2048;
    options.sides = 2048;
    int rounds = 5;
    int moves = 6;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: vorlan-drag-bench [--rings N] [--sides N] [--rounds N] [--moves N]\n");
            return 2;
        }
        if (arg == "--rings") {
            options.rings = Count("--rings", argv[++i]);
        } else if (arg == "--sides") {
            options.sides = Count("--sides", argv[++i]);
        } else if (arg == "--rounds") {
            rounds = Count("--rounds", argv[++i]);
        } else if (arg == "--moves") {
            moves = Count("--moves", argv[++i]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }

    HeadlessContext context(kWidth, kHeight);
    LoadedModel model;
    {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("vorlan-drag-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "torus.bod").string();
        const auto start = std::chrono::steady_clock::now();
        const bool written =
            static_cast<bool>(std::ofstream(file, std::ios::binary) << modelgen::GenerateLargeModel(options));
        const bool loaded = written && model.LoadBOD(file, folder.string() + "/");
        std::filesystem::remove_all(folder);
        if (!loaded) {
            std::fprintf(stderr, "the model did not load\n");
            return 1;
        }
        std::printf("model: %d triangles, written and loaded in %.1f s\n", model.Store().FaceCount, Seconds(start));
    }
    const ReducedPicture& reduced = model.Overview().Reduced;
    std::printf("reduced picture: %zu points (every %lld. vertex)\n", reduced.Points(),
                static_cast<long long>(reduced.Step));
    if (reduced.Empty()) {
        std::fprintf(stderr, "the model is small enough to be drawn whole: nothing to compare\n");
        return 1;
    }

    SetupInitialGLState();
    ApplyBackgroundColor(kDefaultBackgroundColor);
    ApplyDrawingMode("Fill");
    SetProjection(0, 0, kWidth, kHeight, true);
    const auto drawFull = [&model](const CameraState& camera, const ViewOptions& view) {
        DrawScene(camera, view, SceneExtras{}, model.ModelList());
    };
    const auto drawReduced = [&reduced](const CameraState& camera, const ViewOptions& view) {
        DrawReducedScene(camera, view, SceneExtras{}, reduced);
    };

    // The window's rule, on the figures of this machine: one full frame, timed as the window times it.
    FrameClock clock;
    clock.Start();
    drawFull(CameraState{}, ViewOptions{});
    clock.Stop(model.Store().FaceCount, false);
    std::printf("full frame: %.0f ms; a drag %s the reduced picture\n", clock.LastFullMs(),
                clock.DrawReduced(true, true) ? "draws" : "would not draw");

    std::vector<double> fullCpu, reducedCpu, ratioCpu, fullWall, reducedWall, ratioWall;
    for (int round = 0; round < rounds; ++round) {
        Rate f{}, r{};
        if (round % 2 == 0) {
            f = DragFramesPerSecond(moves, drawFull);
            r = DragFramesPerSecond(moves, drawReduced);
        } else {
            r = DragFramesPerSecond(moves, drawReduced);
            f = DragFramesPerSecond(moves, drawFull);
        }
        fullCpu.push_back(f.cpu);
        reducedCpu.push_back(r.cpu);
        ratioCpu.push_back(r.cpu / f.cpu);
        fullWall.push_back(f.wall);
        reducedWall.push_back(r.wall);
        ratioWall.push_back(r.wall / f.wall);
        std::printf("round %d: full %.2f frames/s (wall %.2f), reduced %.1f frames/s (wall %.1f), ratio %.1f\n",
                    round + 1, f.cpu, f.wall, r.cpu, r.wall, r.cpu / f.cpu);
        std::fflush(stdout);
    }
    std::printf("\n%d alternated pairs of drags of %d moves, frames a second of CPU time (and of the wall clock):\n",
                rounds, moves);
    PrintSpread("drag, full picture", fullCpu, "frames/s");
    PrintSpread("drag, reduced picture", reducedCpu, "frames/s");
    PrintSpread("reduced / full", ratioCpu, "x");
    PrintSpread("drag, full picture (wall)", fullWall, "frames/s");
    PrintSpread("drag, reduced picture (wall)", reducedWall, "frames/s");
    PrintSpread("reduced / full (wall)", ratioWall, "x");
    return 0;
}
