/*
 * Draws a progress bar from a background thread that exists only when stderr is a terminal. The
 * thread sleeps for kQuietTime, then redraws every kRedrawTime from the counters that Set stores.
 * The destructor raises stopped_ under the mutex, wakes and joins the thread, and erases the line
 * if it was drawn.
 */
#include "Progress.h"

#include "ToolCommon.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace vorlan::tool {

namespace {
constexpr auto kQuietTime = std::chrono::milliseconds(500);  // work shorter than this shows nothing
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
}  // namespace

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)) {
    if (isatty(STDERR_FILENO)) thread_ = std::thread([this] { Run(); });
}

ProgressBar::~ProgressBar() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    // Joining before reading drawn_ makes the thread's write to it visible here.
    if (thread_.joinable()) thread_.join();
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void ProgressBar::Run() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    // Work that ends within the quiet time returns here without drawing anything.
    if (wake_.wait_for(lock, kQuietTime, [this] { return stopped_; })) return;
    do {
        Draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    } while (!wake_.wait_for(lock, kRedrawTime, [this] { return stopped_; }));
}

void ProgressBar::Draw(double seconds) {
    const uint64_t done = done_.load(std::memory_order_relaxed);
    const uint64_t total = total_.load(std::memory_order_relaxed);
    std::string bar(kBarWidth, ' ');
    char figure[32];
    if (total > 0) {
        const double share = done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
        // For example, 1 done of 4 gives a share of 0.25, 7 of the 30 cells filled and " 25%".
        bar.replace(0, static_cast<size_t>(share * kBarWidth), static_cast<size_t>(share * kBarWidth), '#');
        std::snprintf(figure, sizeof figure, "%3d%%", static_cast<int>(share * 100));
    } else {
        // No share to show: a mark that moves, so the user sees the work go on.
        bar[static_cast<size_t>(seconds * 10) % kBarWidth] = '#';
        std::snprintf(figure, sizeof figure, "%.1f s", seconds);
    }
    std::fprintf(stderr, "\r\033[K%s: %s [%s] %s", kProgram, label_.c_str(), bar.c_str(), figure);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace vorlan::tool
