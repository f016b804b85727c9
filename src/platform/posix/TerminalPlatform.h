#pragma once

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
#include "platform/posix/TerminalKeyboard.h"
#include "platform/posix/TerminalRenderer.h"
#include "platform/posix/TerminalSession.h"

// Everything the console needs from a Linux terminal, in one piece: the
// keyboard on inputFd, the display on outputFd, the break flag set by the
// interrupt key (and SIGTERM, SIGHUP). Either side may be a pipe or a file
// instead of a terminal. The terminal is handed back on every way out:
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

    // Installs the signal handlers and, when input is a terminal, enters raw mode.
    void start();
    // The last refresh of the screen, then the terminal as it was; once only.
    void handBack(ScreenModel& screen) override;
    // Hands the terminal back if that is not done yet, the shell's prompt
    // to start at `place`. When a signal that ends the program was acted
    // on, the program then ends by it and this does not return.
    void finish(ScreenModel& screen, PromptPlace place = PromptPlace::BelowTheScreen);

private:
    int inputFd_;
    ScreenCharacterSet characterSet_;
    // Before the signals, so that the handlers are gone before its
    // terminal description is closed.
    DescriptorOutput output_;
    SignalWatch signals_;
    DescriptorSize size_;
    SteadyClock clock_;
    TerminalRenderer renderer_;
    TerminalKeyboard keyboard_;
    TerminalBreaks breaks_;
    TerminalSession session_;
};
