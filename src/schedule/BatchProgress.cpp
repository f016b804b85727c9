/*
 * Turns running counts of files, blocks and bytes into a status line with a rate and an estimate
 * of the time left. Workers only add to atomic counters; drawing reads them and passes the text to
 * the status line object. Draws come either from the timer thread or, when none is running, from
 * callers of redraw. One mutex covers drawing, clearing, other terminal output and the stop flag.
 */
#include "schedule/BatchProgress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// "12.3 MB/s", "850 kB/s": decimal units, as the disk tools give them.
std::string rate(double bytesPerSecond) {
    const char* unit = "B/s";
    double shown = bytesPerSecond;
    // Stops at GB/s however large the rate: 8,500,000 is divided twice and gives "8.5 MB/s".
    for (const char* larger : {"kB/s", "MB/s", "GB/s"}) {
        if (shown < 1000) break;
        shown /= 1000;
        unit = larger;
    }
    char text[32];
    std::snprintf(text, sizeof text, shown < 10 ? "%.1f %s" : "%.0f %s", shown, unit);
    return text;
}

// "0:42", "12:05", "2:03:17".
std::string duration(std::uint64_t seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

}  // namespace

BatchProgress::BatchProgress(std::size_t files, std::uint64_t bytes, std::function<void(std::string_view)> write,
                             Clock::time_point start, Columns columns)
    : files_(files), bytes_(bytes), start_(start), line_(std::move(write), std::move(columns)) {}

BatchProgress::~BatchProgress() {
    finish();
}

void BatchProgress::add(std::uint64_t blocks, std::uint64_t bytes) {
    blocksDone_.fetch_add(blocks, std::memory_order_relaxed);
    bytesDone_.fetch_add(bytes, std::memory_order_relaxed);
}

std::string BatchProgress::line(std::size_t filesDone, std::size_t files, std::uint64_t blocks, std::uint64_t bytesDone,
                                std::uint64_t bytes, std::chrono::nanoseconds elapsed) {
    std::string text = std::to_string(filesDone) + "/" + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
                       std::to_string(blocks) + (blocks == 1 ? " block" : " blocks");
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds <= 0 || bytesDone == 0) return text;
    const double perSecond = static_cast<double>(bytesDone) / seconds;
    text += ", " + rate(perSecond);
    // The unsigned subtraction needs this test. With 10 MB of 40 MB read in 5 seconds, 30 MB at 2
    // MB/s gives "0:15 left".
    if (bytes > bytesDone) {
        text +=
            ", " + duration(static_cast<std::uint64_t>(static_cast<double>(bytes - bytesDone) / perSecond)) + " left";
    }
    return text;
}

bool BatchProgress::startTimer(ThreadStarter& threads) {
    timer_ = threads.start([this] { tick(); });
    return timer_.joinable();
}

void BatchProgress::tick() {
    std::unique_lock hold(drawing_);
    // Steady from the first draw on: a late tick is not made up for.
    Clock::time_point next = start_ + firstAfter;
    // The wait releases the mutex, so other text can be written between ticks. A timeout returns
    // false and draws with the mutex held again; a stop returns true and ends the thread.
    while (!stopped_.wait_until(hold, next, [this] { return stopping_; })) {
        const Clock::time_point now = Clock::now();
        draw(now);
        next = std::max(next + interval, now);
    }
}

void BatchProgress::redraw(Clock::time_point now) {
    if (timer_.joinable()) return;
    const std::lock_guard hold(drawing_);
    if (now - start_ < firstAfter || (drawnOnce_ && now - drawnAt_ < interval)) return;
    draw(now);
}

void BatchProgress::draw(Clock::time_point now) {
    drawnOnce_ = true;
    drawnAt_ = now;
    std::string text =
        line(filesDone_.load(std::memory_order_relaxed), files_, blocksDone_.load(std::memory_order_relaxed),
             bytesDone_.load(std::memory_order_relaxed), bytes_, now - start_);
    line_.show(std::move(text));
}

void BatchProgress::clear() {
    line_.clear();
}

void BatchProgress::around(const std::function<void()>& writes) {
    // The mutex is not recursive, so the callback must not call around or finish.
    const std::lock_guard hold(drawing_);
    clear();
    writes();
}

void BatchProgress::finish() {
    {
        // Setting the flag under the mutex keeps the timer from missing the wake-up between its
        // test and its wait. The lock ends before the join, because the timer needs the mutex to
        // leave its loop.
        const std::lock_guard hold(drawing_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // After a join the thread is no longer joinable, so the destructor can call this again.
    if (timer_.joinable()) timer_.join();
    const std::lock_guard hold(drawing_);
    clear();
}
