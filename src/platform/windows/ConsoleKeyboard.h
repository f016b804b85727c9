#pragma once

#include <windows.h>

#include <optional>

#include "console/BreakFlag.h"
#include "console/Keyboard.h"

// The keyboard as standard input delivers it. From a console, key events
// from ReadConsoleInputW (ConsoleKeys says what each one is); a change of
// the console's size wakes the wait too, reported as Key::Interrupted, so
// that the caller refreshes the display before it waits again. From a pipe
// or a file, its bytes: 32 to 126 are characters, CR or LF is Enter (CR LF
// one Enter), BS and DEL are Backspace, ESC is Esc, every other byte is
// Ignored. A break recorded, or arriving while the wait is on, ends the
// wait as Key::Interrupted.
class ConsoleKeyboard final : public Keyboard {
public:
    ConsoleKeyboard(HANDLE input, HANDLE wakeEvent, const BreakFlag& breakFlag);

    Key waitKey() override;
    void discardPending() override;

    // Whether standard input is a console (and its modes were set).
    bool isConsole() const { return console_; }
    // The console's modes for reading keys: no line editing, no echo, but
    // Ctrl-C still reaching the break handler; and back as they were.
    void enter();
    void restore();

private:
    Key fromConsole();
    Key fromBytes();

    HANDLE input_;
    HANDLE wake_;
    const BreakFlag& breakFlag_;
    bool console_ = false;
    std::optional<DWORD> savedMode_;
    Key repeated_{};
    int repeats_ = 0;  // further copies of repeated_ still to hand out
    bool lastWasCarriageReturn_ = false;
    bool ended_ = false;
};
