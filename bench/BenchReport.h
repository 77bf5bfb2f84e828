// Ratios between benchmarks of one run, printed after the run: each benchmark file names the pairs it wants
// compared, so a figure is always against a baseline measured on the same machine at the same moment.
#pragma once

#include "Files.h"

#include <cstddef>
#include <string>

namespace benchreport {

// A file of the given bytes, named with the extension, in a temporary folder of its own that goes with it.
class TempFile {
public:
    TempFile(const std::string& extension, const std::string& bytes);
    const std::string& path() const { return path_; }
    size_t size() const { return size_; }

private:
    vorlan::platform::TemporaryFolder folder_;
    std::string path_;
    size_t size_ = 0;
};

// After the run, prints "label: numerator / denominator = R x" when both benchmarks ran. Names are the
// benchmark names as Google Benchmark prints them. Returns true so that it can initialise a namespace-scope
// constant. A denominator written "A+B+C" is the sum of those benchmarks.
bool AddRatio(std::string label, std::string numerator, std::string denominator);

// A figure of /proc/self/status in KiB (VmRSS, VmHWM ...); -1 when it cannot be read.
long StatusKiB(const char* field);
// Sets the process's resident high-water mark back to what is resident now.
bool ResetPeak();

}  // namespace benchreport
