#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "report/StatusLine.h"

// The progress line of a send or a receive, on standard error: what moves
// (sending part.sim, receiving from /dev/ttyS0) and its counts, the bytes
// a second since it began, and for a send, whose size is known, the time
// the line still needs at the port's baud. It is a status line drawn over
// itself, a few times a second at most, and first half a second after the
// transfer began, so that a short one shows none: the counts are shown
// without the name when both do not fit, and cut when the counts alone do
// not. It is cleared before any other text and at the end.
class TransferProgress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{200};
    static constexpr std::chrono::milliseconds firstAfter{500};
    // The columns of the terminal the line is drawn on; 0 when unknown.
    using Columns = StatusLine::Columns;

    struct Counts {
        std::size_t blocks = 0;
        std::size_t bytes = 0;
    };

    // The counts of a send: "block 12 of 150, 456 of 3041 bytes, 872 bytes/s, 0:03 left".
    static std::string sent(Counts done, Counts all, std::chrono::nanoseconds elapsed, unsigned bitsPerCharacter,
                            unsigned baud);
    // The counts of a receive, whose end is not known: "12 blocks, 456 bytes, 872 bytes/s".
    static std::string received(Counts done, std::chrono::nanoseconds elapsed);

    TransferProgress(std::function<void(std::string_view)> write, Columns columns, Clock::time_point start)
        : line_(std::move(write), std::move(columns)), start_(start) {}

    Clock::time_point start() const { return start_; }
    // Whether the line is to be drawn now.
    bool due(Clock::time_point now) const;
    // Draws "what: counts" (the counts are ASCII).
    void draw(std::string_view what, std::string_view counts, Clock::time_point now);
    // Takes the line off the screen, if it is on it.
    void clear();

private:
    StatusLine line_;
    Clock::time_point start_;
    Clock::time_point drawnAt_{};
    bool drawnOnce_ = false;
};
