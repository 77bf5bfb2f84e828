// Parsing a large model text held in memory, against a plain loop that converts every integer of the same
// bytes: the parser does much more (normalising, line kinds, fractions, normals, the store), and this shows
// how much that costs.
#include "BODLoader.h"
#include "BenchReport.h"
#include "ModelGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

using namespace vorlan;

namespace {

const std::string& LargeText() {
    static const std::string text = modelgen::GenerateLargeModel();
    return text;
}

// The floor: every byte visited once, every run of digits (with its "-") converted by hand.
uint64_t SumOfIntegers(std::string_view text) {
    uint64_t sum = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const bool negative = *p == '-';
        if (negative) ++p;
        if (p < end && static_cast<unsigned char>(*p - '0') <= 9) {
            uint32_t value = 0;
            while (p < end && static_cast<unsigned char>(*p - '0') <= 9) value = value * 10 + uint32_t(*p++ - '0');
            sum += negative ? 0u - value : value;
        } else if (!negative) {
            ++p;
        }
    }
    return sum;
}

void BM_BaselineIntegers(benchmark::State& state) {
    const std::string& text = LargeText();
    for (auto _ : state) benchmark::DoNotOptimize(SumOfIntegers(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void CheckParsed(benchmark::State& state, const ModelStore& store) {
    if (store.Faces.size() != 2 * store.Vertices.size() || store.Vertices.empty())
        state.SkipWithError("the model did not parse completely");
}

// A new store each time, as a first load sees it: the cost includes growing the arrays.
void BM_ParseFreshStore(benchmark::State& state) {
    const std::string& text = LargeText();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ModelStore>();
        ResetModel(*store);
        state.ResumeTiming();

        if (!ParseBODText(*store, text)) state.SkipWithError("refused");

        state.PauseTiming();
        CheckParsed(state, *store);
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["lines/s"] = benchmark::Counter(
        double(std::count(text.begin(), text.end(), '\n')) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// One store reloaded, as later loads see it: the arrays keep their room, so this is the parsing alone.
void BM_ParseReusedStore(benchmark::State& state) {
    const std::string& text = LargeText();
    auto store = std::make_unique<ModelStore>();
    for (auto _ : state) {
        ResetModel(*store);
        if (!ParseBODText(*store, text)) state.SkipWithError("refused");
    }
    CheckParsed(state, *store);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_BaselineIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFreshStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseReusedStore)->Unit(benchmark::kMillisecond);

namespace {
const bool ratiosAdded =
    benchreport::AddRatio("parse into a fresh store / integer baseline", "BM_ParseFreshStore", "BM_BaselineIntegers") &&
    benchreport::AddRatio("parse into a reused store / integer baseline", "BM_ParseReusedStore", "BM_BaselineIntegers");
}  // namespace
