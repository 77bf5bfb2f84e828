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
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                secondsPerIteration[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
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
        auto d = reporter.secondsPerIteration.find(ratio.denominator);
        if (n == reporter.secondsPerIteration.end() || d == reporter.secondsPerIteration.end() || d->second <= 0)
            continue;
        if (!header) {
            std::printf("\nRatios (CPU time, same run):\n");
            header = true;
        }
        std::printf("  %-48s %8.2f x   (%s / %s)\n", ratio.label.c_str(), n->second / d->second,
                    ratio.numerator.c_str(), ratio.denominator.c_str());
    }
    return 0;
}
