#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The progress line of a long batch run, on standard error: the files
// done of all, the blocks converted, the bytes read per second and the
// time left by that rate. The workers add to the counts from any thread;
// the line is drawn from one thread, at most a few times per second, and
// drawn over in place (a carriage return, then blanks over what was longer
// before), so it needs no terminal controls. It is cleared before any
// other text is written to the terminal, and at the end.
class BatchProgress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{250};
    // A run that ends sooner shows no line at all.
    static constexpr std::chrono::milliseconds firstAfter{500};

    BatchProgress(std::size_t files, std::uint64_t bytes, std::function<void(std::string_view)> write,
                  Clock::time_point start);

    // Counted by the workers as they go.
    void add(std::uint64_t blocks, std::uint64_t bytes);
    void fileDone() { filesDone_.fetch_add(1, std::memory_order_relaxed); }

    // Draws the line when the run has gone on long enough and the line was
    // last drawn long enough ago.
    void redraw(Clock::time_point now);
    // Takes the line off the screen, if it is on it.
    void clear();

    // The line for these counts, after `elapsed` of work.
    static std::string line(std::size_t filesDone, std::size_t files, std::uint64_t blocks, std::uint64_t bytesDone,
                            std::uint64_t bytes, std::chrono::nanoseconds elapsed);

private:
    std::size_t files_;
    std::uint64_t bytes_;
    std::function<void(std::string_view)> write_;
    Clock::time_point start_;
    Clock::time_point drawnAt_;
    bool drawnOnce_ = false;
    std::size_t shownWidth_ = 0;
    std::atomic<std::size_t> filesDone_{0};
    std::atomic<std::uint64_t> blocksDone_{0};
    std::atomic<std::uint64_t> bytesDone_{0};
};
