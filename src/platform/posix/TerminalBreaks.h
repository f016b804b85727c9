#pragma once

#include <chrono>

#include "engine/BreakFlag.h"
#include "platform/Clock.h"
#include "platform/posix/DescriptorOutput.h"
#include "platform/posix/SignalWatch.h"
#include "platform/posix/TerminalKeyboard.h"

// The break flag the console looks at on a Linux terminal: the recorded
// signals, a failed write of the screen (status 1) and, once asked to, the
// interrupt key itself. A terminal that is
// not the program's controlling terminal (`setsid cc300to850`) sends no
// SIGINT for the key; its byte is then looked for at the console's
// checkpoints during the count and the conversion, by a read-ahead that
// does not wait, at most once every lookInterval, so that the checkpoints
// between blocks stay nearly free.
class TerminalBreaks final : public BreakFlag {
public:
    static constexpr std::chrono::milliseconds lookInterval{4};
    // The checkpoints come microseconds apart: the clock is read on one in this many.
    static constexpr int callsPerClockRead = 64;

    TerminalBreaks(SignalWatch& signals, const DescriptorOutput& screen, TerminalKeyboard& keyboard, const Clock& clock)
        : signals_(signals), screen_(screen), keyboard_(keyboard), clock_(clock) {}

    void lookForTheInterruptKey() { looking_ = true; }

    // Looks at the keyboard when it is time to, and so is not free of
    // effects: the keys read ahead wait in the keyboard to be read.
    bool isSet() const override;
    int exitStatus() const override { return signals_.isSet() || screen_.failure() == 0 ? signals_.exitStatus() : 1; }
    void clear() override { signals_.clear(); }

private:
    SignalWatch& signals_;
    const DescriptorOutput& screen_;
    TerminalKeyboard& keyboard_;
    const Clock& clock_;
    bool looking_ = false;
    mutable int callsUntilClockRead_ = 0;
    mutable std::chrono::steady_clock::time_point lastLook_{};
};
