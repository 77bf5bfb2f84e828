// A progress bar on stderr for work that takes a while. It is drawn only when stderr is a terminal and only once
// the work has run for half a second, so pipes, log files and quick commands never see it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vorlan::tool {

class ProgressBar {
public:
    // label: what is being done, e.g. "reading ship.bod".
    explicit ProgressBar(std::string label);
    // Clears the bar's line, so that the messages after it start on a clean line.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Any thread. With no total (0) the bar shows the time taken instead of a share.
    void Set(uint64_t done, uint64_t total) {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
    }

private:
    void Run();
    void Draw(double seconds);

    std::string label_;
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> total_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool drawn_ = false;
    std::thread thread_;
};

}  // namespace vorlan::tool
