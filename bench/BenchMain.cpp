// The benchmark program's entry: runs the benchmarks with the console reporter, then prints the ratios
// that the benchmark files asked for.
#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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

// Keeps each benchmark's CPU time per iteration, in seconds, as it is reported. CPU time (page faults
// included) rather than wall time, so that other work on a shared machine does not skew the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> secondsPerIteration;

    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions, the fastest one: on a busy machine that is the one least disturbed.
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [it, added] = secondsPerIteration.emplace(run.benchmark_name(), seconds);
            if (!added && seconds < it->second) it->second = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

bool AddRatio(std::string label, std::string numerator, std::string denominator) {
    Ratios().push_back({std::move(label), std::move(numerator), std::move(denominator)});
    return true;
}

}  // namespace benchreport

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchreport::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool header = false;
    for (const auto& ratio : benchreport::Ratios()) {
        auto n = reporter.secondsPerIteration.find(ratio.numerator);
        // A denominator "A+B+C" is the sum of those benchmarks' times.
        double denominator = 0;
        bool allRan = true;
        for (size_t start = 0; start <= ratio.denominator.size();) {
            size_t plus = ratio.denominator.find('+', start);
            if (plus == std::string::npos) plus = ratio.denominator.size();
            auto d = reporter.secondsPerIteration.find(ratio.denominator.substr(start, plus - start));
            if (d == reporter.secondsPerIteration.end()) allRan = false;
            else denominator += d->second;
            start = plus + 1;
        }
        if (n == reporter.secondsPerIteration.end() || !allRan || denominator <= 0) continue;
        if (!header) {
            std::printf("\nRatios (CPU time, same run):\n");
            header = true;
        }
        std::printf("  %-48s %8.2f x   (%s / %s)\n", ratio.label.c_str(), n->second / denominator,
                    ratio.numerator.c_str(), ratio.denominator.c_str());
    }
    return 0;
}
