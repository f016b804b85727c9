#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "engine/BreakFlag.h"
#include "frontends/serial/BlockFraming.h"
#include "frontends/serial/SerialLine.h"
#include "frontends/serial/SerialProfile.h"

// Puts a framed program on the line at the line's own pace. The port is
// handed only a few characters more than the line has sent, so that with
// XON/XOFF the sender stops within those characters of the control's DC3,
// and goes on at its DC1; it never sends in bursts of its own, nor leaves
// gaps. A control that keeps the line stopped, or a hardware handshake
// that takes nothing, for the profile's timeout ends the send with an
// error, never a hang. A break stops the send between two writes of a few
// bytes; the trailer is still sent when the profile says so.
class ProgramSender {
public:
    enum class End { Sent, TimedOut, Interrupted };

    struct Outcome {
        End end = End::Sent;
        std::string words;  // why it did not end as sent
        std::size_t bytes = 0;
    };

    // Told of the bytes sent so far.
    using Progress = std::function<void(std::size_t sent)>;

    // The characters the port may hold ahead of the line.
    static constexpr std::size_t ahead = 8;

    ProgramSender(SerialLine& line, const SerialProfile& profile, const BreakFlag* breaks, Progress progress = {});

    Outcome send(const BlockFraming::Framed& framed);

private:
    using Clock = std::chrono::steady_clock;

    // Writes bytes[from, to) at the line's pace; false when the send must end.
    bool sendRange(const std::string& bytes, std::size_t from, std::size_t to, bool breakable, Outcome& outcome);
    // Reads what the control says within the limit and follows its DC1 and DC3.
    void listen(SerialLine::Milliseconds limit);
    bool waitForGo(Outcome& outcome);

    SerialLine& line_;
    const SerialProfile& profile_;
    const BreakFlag* breaks_;
    Progress progress_;
    Clock::duration characterTime_;
    Clock::duration timeout_;
    Clock::time_point lineFreeAt_;  // when the line will have sent all the port was given
    bool stopped_ = false;          // the control's DC3 holds the line
};
