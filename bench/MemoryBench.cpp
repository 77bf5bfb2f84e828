// Peak resident memory of reading a model (ReadModelFile: read or unpack, parse, no GL), against the size of
// the store it fills: the large model as ".bod" and as ".pbd", and a 1 MB package whose text is 1 GiB of
// comment lines. The read holds a piece of the text at a time, so its peak should be the store plus a few
// MiB; the target is the store plus 64 MiB. Also the parse of the large text handed over in pieces of
// kReadPieceBytes, as a read hands it over, against the whole-text parse in the same run.
#include "BODLoader.h"
#include "BenchReport.h"
#include "DevFormats.h"
#include "ModelGenerator.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace vorlan;

namespace {

using benchreport::ResetPeak;
using benchreport::StatusKiB;

using benchreport::TempFile;

const TempFile& LargeBod() {
    static const TempFile file(".bod", modelgen::GenerateLargeModel());
    return file;
}

const TempFile& LargePbd() {
    static const TempFile file(".pbd", [] {
        devformats::PackOptions options;
        options.key = 0x5A;
        options.level = 9;
        return devformats::PackPBD(modelgen::GenerateLargeModel(), options);
    }());
    return file;
}

// 1 GiB of long comment lines, about 1 MB packed: the most text a package may hold, and nothing for the store.
const TempFile& GibibytePackage() {
    static const TempFile file(".pbd", [] {
        const std::string line = "/" + std::string(65534, '-') + "\n";
        std::string text;
        text.reserve(kMaxModelFileBytes);
        while (text.size() + line.size() <= kMaxModelFileBytes) text += line;
        text.resize(kMaxModelFileBytes, '\n');
        devformats::PackOptions options;
        options.key = 0x21;
        options.level = 9;
        std::string package = devformats::PackPBD(text, options);
        return package;
    }());
    return file;
}

const std::string kNoTextures = "/nonexistent-vorlan-textures/";

size_t StoreBytes(const ModelStore& store) {
    return store.Faces.size() * sizeof(FaceInfo) + store.Vertices.size() * sizeof(PointInfo) +
           store.Materials.size() * sizeof(MaterialInfo);
}

void PeakOfRead(benchmark::State& state, const TempFile& file) {
    const double mib = 1.0 / (1 << 20);
    for (auto _ : state) {
        malloc_trim(0);
        auto model = std::make_unique<ModelFile>();
        const long before = StatusKiB("VmRSS");
        if (!ResetPeak()) state.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
        if (ReadModelFile(*model, file.path(), kNoTextures) != ReadOutcome::Read) state.SkipWithError("not read");
        const double peak = double(StatusKiB("VmHWM") - before) * 1024 * mib;
        const double store = double(StoreBytes(model->Store)) * mib;
        state.counters["file_MiB"] = double(file.size()) * mib;
        state.counters["store_MiB"] = store;
        state.counters["peak_MiB"] = peak;
        state.counters["peak_over_store_MiB"] = peak - store;
        state.counters["peak/store"] = store > 0 ? peak / store : 0;
        state.counters["within_target"] = peak <= store + 64 ? 1 : 0;
    }
}

// The same text and the same fresh store as ParseBench's BM_ParseFreshStore, in pieces.
void BM_ParseInPieces(benchmark::State& state) {
    static const std::string text = modelgen::GenerateLargeModel();
    const size_t piece = kReadPieceBytes;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ModelStore>();
        ResetModel(*store);
        state.ResumeTiming();
        BODTextStream stream(*store, text.size());
        for (size_t at = 0; at < text.size(); at += piece)
            if (!stream.Append(std::string_view(text).substr(at, piece))) break;
        if (!stream.Finish() || store->Faces.size() != 2 * store->Vertices.size())
            state.SkipWithError("the model did not parse completely");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_MemoryReadBod(benchmark::State& state) { PeakOfRead(state, LargeBod()); }
void BM_MemoryReadPbd(benchmark::State& state) { PeakOfRead(state, LargePbd()); }
void BM_MemoryReadGibibytePackage(benchmark::State& state) { PeakOfRead(state, GibibytePackage()); }

}  // namespace

BENCHMARK(BM_ParseInPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryReadBod)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryReadPbd)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryReadGibibytePackage)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {
const bool piecesRatioAdded = benchreport::AddRatio("parse in pieces as read / whole text, fresh store",
                                                    "BM_ParseInPieces", "BM_ParseFreshStore");
}  // namespace
