#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/ThreadStarter.h"
#include "report/StatusLine.h"

// The progress line of a long batch run, on standard error: the files
// done of all, the blocks converted, the bytes read per second and the
// time left by that rate. The workers add to the counts from any thread;
// the line is redrawn by a timer of its own, at a steady few times per
// second whatever the workers and the commits are doing, as a status line
// drawn over itself and cut to the terminal's width. Any other text for the terminal is written while the line is off
// the screen (around); the line is cleared at the end.
class BatchProgress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{200};
    // A run that ends sooner shows no line at all.
    static constexpr std::chrono::milliseconds firstAfter{500};
    // The columns of the terminal the line is drawn on; 0 when unknown.
    using Columns = StatusLine::Columns;

    BatchProgress(std::size_t files, std::uint64_t bytes, std::function<void(std::string_view)> write,
                  Clock::time_point start, Columns columns = {});
    ~BatchProgress();
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // Counted by the workers as they go.
    void add(std::uint64_t blocks, std::uint64_t bytes);
    void fileDone() { filesDone_.fetch_add(1, std::memory_order_relaxed); }

    // Starts the timer that redraws the line, on a thread of `threads`.
    // False when the system starts no thread: the caller then calls
    // redraw as it goes.
    bool startTimer(ThreadStarter& threads);
    // Draws the line when the run has gone on long enough and the line was
    // last drawn long enough ago; nothing while the timer draws it.
    void redraw(Clock::time_point now);
    // Does `writes` with the line off the screen; the timer draws it again
    // at its next tick.
    void around(const std::function<void()>& writes);
    // Stops the timer and takes the line off the screen, if it is on it.
    void finish();

    // The line for these counts, after `elapsed` of work.
    static std::string line(std::size_t filesDone, std::size_t files, std::uint64_t blocks, std::uint64_t bytesDone,
                            std::uint64_t bytes, std::chrono::nanoseconds elapsed);

private:
    void draw(Clock::time_point now);
    void clear();
    void tick();

    std::size_t files_;
    std::uint64_t bytes_;
    Clock::time_point start_;
    StatusLine line_;
    // What the timer and the writers of other text share.
    std::mutex drawing_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread timer_;
    Clock::time_point drawnAt_;
    bool drawnOnce_ = false;
    std::atomic<std::size_t> filesDone_{0};
    std::atomic<std::uint64_t> blocksDone_{0};
    std::atomic<std::uint64_t> bytesDone_{0};
};
