// The benchmark program's entry: runs the benchmarks with the console reporter, then prints the ratios
// that the benchmark files asked for.
#include "BenchReport.h"
#include "Files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <map>
#include <stdexcept>
#include <vector>

namespace benchreport {

namespace {

struct Ratio {
    std::string label, numerator, denominator;
};

std::vector<Ratio>& Ratios() {
    static std::vector<Ratio> ratios;
    return ratios;
}

// Keeps each benchmark's CPU time per iteration, in seconds, for every round as it is reported. CPU time
// (page faults included, and the rasteriser's threads where a benchmark measures the whole process) rather
// than wall time, so that other work on a shared machine does not skew the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> secondsPerIteration;

    // The machine's description once, not once a round.
    bool ReportContext(const Context& context) override {
        if (contextShown_) return true;
        contextShown_ = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            secondsPerIteration[run.benchmark_name()].push_back(seconds);
            // Wall time too, under the name and " wall", for ratios of what a user waits for.
            secondsPerIteration[run.benchmark_name() + " wall"].push_back(
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    bool contextShown_ = false;
};

// "--rounds=N" (default 5), taken out of the arguments before Google Benchmark sees them.
int TakeRounds(int& argc, char** argv) {
    int rounds = 5;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0) {
            const std::string_view value = std::string_view(arg).substr(9);
            int parsed = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (error != std::errc() || end != value.data() + value.size() || parsed < 1) {
                std::fprintf(stderr, "--rounds takes a whole number from 1 up, not '%s'\n", arg.c_str() + 9);
                std::exit(1);
            }
            rounds = parsed;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    return rounds;
}

}  // namespace

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

TempFile::TempFile(const std::string& extension, const std::string& bytes)
    : folder_("vorlan-bench-"),
      path_(folder_.Path() + "/model" + extension),
      size_(bytes.size()) {
    if (!vorlan::platform::ReplaceFileAtomically(path_, bytes)) throw std::runtime_error("cannot write " + path_);
}

bool AddRatio(std::string label, std::string numerator, std::string denominator) {
    Ratios().push_back({std::move(label), std::move(numerator), std::move(denominator)});
    return true;
}

}  // namespace benchreport

int main(int argc, char** argv) {
    const int rounds = benchreport::TakeRounds(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchreport::RecordingReporter reporter;
    // Every benchmark chosen runs once a round, in the order of the program, and the rounds follow each other:
    // A, B, A, B ... A load on the machine that comes and goes then falls on both sides of a ratio alike.
    const std::string filter = benchmark::GetBenchmarkFilter();
    for (int round = 0; round < rounds; ++round) {
        std::printf("\nRound %d of %d\n", round + 1, rounds);
        benchmark::RunSpecifiedBenchmarks(&reporter, filter);
    }
    benchmark::Shutdown();

    // Round i of the numerator is set against round i of each benchmark of the denominator, measured next to
    // it: the median of those ratios, with the smallest and the largest.
    bool header = false;
    for (const auto& ratio : benchreport::Ratios()) {
        auto n = reporter.secondsPerIteration.find(ratio.numerator);
        if (n == reporter.secondsPerIteration.end()) continue;
        size_t runs = n->second.size();
        std::vector<const std::vector<double>*> parts;
        for (size_t start = 0; start <= ratio.denominator.size();) {
            size_t plus = ratio.denominator.find('+', start);
            if (plus == std::string::npos) plus = ratio.denominator.size();
            auto d = reporter.secondsPerIteration.find(ratio.denominator.substr(start, plus - start));
            if (d == reporter.secondsPerIteration.end()) break;
            parts.push_back(&d->second);
            runs = std::min(runs, d->second.size());
            start = plus + 1;
        }
        if (parts.empty() || runs == 0 ||
            parts.size() != size_t(std::count(ratio.denominator.begin(), ratio.denominator.end(), '+') + 1))
            continue;
        std::vector<double> values;
        for (size_t i = 0; i < runs; ++i) {
            double denominator = 0;
            for (const auto* part : parts) denominator += (*part)[i];
            if (denominator > 0) values.push_back(n->second[i] / denominator);
        }
        if (values.empty()) continue;
        std::sort(values.begin(), values.end());
        const size_t m = values.size();
        const double median = m % 2 ? values[m / 2] : (values[m / 2 - 1] + values[m / 2]) / 2;
        if (!header) {
            std::printf(
                "\nRatios (CPU time unless named wall, of runs taken in turn; median of the rounds, min .. max):\n");
            header = true;
        }
        std::printf("  %-48s %8.2f x  (%.2f .. %.2f, %zu runs)   (%s / %s)\n", ratio.label.c_str(), median,
                    values.front(), values.back(), m, ratio.numerator.c_str(), ratio.denominator.c_str());
    }
    return 0;
}
