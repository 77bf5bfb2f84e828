// Loading the large model from a ".pbd" package: the inflate alone, the parse alone, the display-list build
// alone, and the whole LoadBOD, in one run, so that the whole can be set against the sum of its parts. Also
// the peak memory of one load, and what makes it up.
#include "BODLoader.h"
#include "BenchReport.h"
#include "DevFormats.h"
#include "HeadlessContext.h"
#include "ModelGenerator.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace vorlan;

namespace {

using benchreport::ResetPeak;
using benchreport::StatusKiB;

const std::string& LargeText() {
    static const std::string text = modelgen::GenerateLargeModel();
    return text;
}

const std::string& LargePackage() {
    static const std::string package = [] {
        devformats::PackOptions options;
        options.key = 0x5A;
        return devformats::PackPBD(LargeText(), options);
    }();
    return package;
}

const std::string& LargePackagePath() {
    // The package as a file, removed when the program ends.
    static const benchreport::TempFile file(".pbd", LargePackage());
    return file.path();
}

HeadlessContext& Context() {
    static HeadlessContext context;
    context.makeCurrent();
    return context;
}

// Texture files are looked for here and not found: every texture becomes the grey pixel, as in a model
// folder without its textures.
const std::string kNoTextures = "/nonexistent-vorlan-textures/";

void BM_LoadInflate(benchmark::State& state) {
    const std::string& package = LargePackage();
    for (auto _ : state) {
        std::string text;
        if (!UnpackPBDBuffer(package, text)) state.SkipWithError("the package did not unpack");
        state.PauseTiming();
        text = std::string();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeText().size()));
}

// The store is reset, not new, as in BM_LoadWhole, where every load resets the one store (its arrays keep
// their room).
void BM_LoadParse(benchmark::State& state) {
    const std::string& text = LargeText();
    auto store = std::make_unique<ModelStore>();
    for (auto _ : state) {
        ResetModel(*store);
        if (!ParseBODText(*store, text)) state.SkipWithError("refused");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_LoadBuildModelList(benchmark::State& state) {
    Context();
    auto store = std::make_unique<ModelStore>();
    ResetModel(*store);
    if (!ParseBODText(*store, LargeText())) state.SkipWithError("refused");
    store->FaceCount = static_cast<int32_t>(store->Faces.size());
    store->ModelExtent = std::max({store->MaxAbsX, store->MaxAbsY, store->MaxAbsZ});
    TextureNames textures;
    for (auto _ : state) {
        CompileModelList(*store, textures, 1);
        glFinish();
    }
    state.counters["triangles"] = double(store->FaceCount);
}

void BM_LoadWhole(benchmark::State& state) {
    Context();
    const std::string& path = LargePackagePath();
    auto model = std::make_unique<LoadedModel>();
    for (auto _ : state) {
        if (!model->LoadBOD(path, kNoTextures)) state.SkipWithError("the load failed");
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeText().size()));
}

// ---------------------------------------------------------------------------------------------------------
// Peak memory of one load: the high-water mark is reset just before it, and what was resident before is
// taken off, so the figures are the load's own whatever the benchmark program holds besides.

void BM_LoadPeakMemory(benchmark::State& state) {
    Context();
    const std::string& path = LargePackagePath();
    const double mib = 1.0 / 1024;
    for (auto _ : state) {
        // A first load: a new owner, and no list left by the benchmarks before whose memory it could reuse.
        glDeleteLists(1, 1);
        glFinish();
        malloc_trim(0);
        auto model = std::make_unique<LoadedModel>();
        const long before = StatusKiB("VmRSS");
        if (!ResetPeak()) state.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
        if (!model->LoadBOD(path, kNoTextures)) state.SkipWithError("the load failed");
        glFinish();
        const long peak = StatusKiB("VmHWM");
        const long after = StatusKiB("VmRSS");
        state.counters["peak_MiB"] = double(peak - before) * mib;
        state.counters["kept_MiB"] = double(after - before) * mib;
        state.counters["package_MiB"] = double(LargePackage().size()) / (1 << 20);
        state.counters["text_MiB"] = double(LargeText().size()) / (1 << 20);
        state.counters["store_MiB"] =
            double(model->Store().Faces.size() * sizeof(FaceInfo) + model->Store().Vertices.size() * sizeof(PointInfo) +
                   model->Store().Materials.size() * sizeof(MaterialInfo)) /
            (1 << 20);
        // What stays after the load besides the store: chiefly the display list.
        state.counters["list_MiB"] = state.counters["kept_MiB"] - state.counters["store_MiB"];
    }
}

}  // namespace

BENCHMARK(BM_LoadInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBuildModelList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {
const bool loadRatiosAdded = benchreport::AddRatio("whole LoadBOD / (inflate + parse + BuildModelList)", "BM_LoadWhole",
                                                   "BM_LoadInflate+BM_LoadParse+BM_LoadBuildModelList");
}  // namespace
