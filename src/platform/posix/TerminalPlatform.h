#pragma once

#include <optional>
#include <string>
#include "engine/BreakFlag.h"
#include "frontends/dialogue/Display.h"
#include "frontends/dialogue/HandBack.h"
#include "frontends/dialogue/Keyboard.h"
#include "frontends/dialogue/ScreenModel.h"
#include "platform/SteadyClock.h"
#include "platform/posix/DescriptorOutput.h"
#include "platform/posix/DescriptorSize.h"
#include "platform/posix/ScreenCharacterSet.h"
#include "platform/posix/SignalWatch.h"

#include "platform/posix/TerminalBreaks.h"
#include "platform/posix/TerminalCapabilities.h"
#include "platform/posix/TerminalCursorReport.h"
#include "platform/posix/TerminalKeyboard.h"
#include "platform/posix/TerminalPacer.h"
#include "platform/posix/TerminalRenderer.h"
#include "platform/posix/TerminalSession.h"

// Everything the console needs from a Linux terminal, in one piece: the
// keyboard on inputFd, the display on outputFd, the break flag set by the
// interrupt key (and SIGTERM, SIGHUP) and by a failed write of the screen.
// Either side may be a pipe or a file instead of a terminal; the screen is
// then written as it would be to a terminal of 80x25, whatever TERM says.
// The screen has no colours when NO_COLOR is set (and not empty) or the
// terminal has fewer than eight. The terminal is handed back on every way out:
// handBack() when the console ends the program, finish(), or the destructor
// when an exception or an early return skips them.
class TerminalPlatform final : public HandBack {
public:
    explicit TerminalPlatform(int inputFd = 0, int outputFd = 1);
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    Keyboard& keyboard() { return keyboard_; }
    BreakFlag& breakFlag() { return breaks_; }
    Display& display() { return renderer_; }

    // Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so
    // that no file or pipe the program opens later is taken for the
    // keyboard or the screen. Call it first, before anything is opened.
    static void keepStandardDescriptorsOpen();

    // Why the screen cannot be shown on the output's terminal (its type is
    // unknown, it cannot place the cursor, the window is smaller than
    // 80x25), in words for the operator; nothing when it can, or when the
    // output is no terminal. Asked before start(): nothing is drawn then.
    std::optional<std::string> whyNoScreen();

    // Installs the signal handlers and, when input is a terminal, enters raw mode.
    void start();
    // The last refresh of the screen, then the terminal as it was; once only.
    void handBack(ScreenModel& screen) override;
    // Hands the terminal back if that is not done yet, the shell's prompt
    // to start at `place`. When a signal that ends the program was acted
    // on, the program then ends by it and this does not return. A failed
    // write of the screen is reported on standard error (but for the
    // reader's leaving, which SIGPIPE ends).
    void finish(ScreenModel& screen, PromptPlace place = PromptPlace::BelowTheScreen);
    // Whether a write of the screen failed: the program's status is then 1.
    bool screenFailed() const { return output_.failure() != 0; }

private:
    int inputFd_;
    TerminalCapabilities capabilities_;
    ScreenCharacterSet characterSet_;
    // Before the signals, so that the handlers are gone before its
    // terminal description is closed.
    DescriptorOutput output_;
    SignalWatch signals_;
    DescriptorSize size_;
    SteadyClock clock_;
    TerminalRenderer renderer_;
    TerminalKeyboard keyboard_;
    TerminalCursorReport cursorReport_;
    TerminalPacer pacer_;
    TerminalBreaks breaks_;
    TerminalSession session_;
};
