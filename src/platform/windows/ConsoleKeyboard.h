#pragma once

#include <windows.h>

#include <optional>

#include "engine/BreakFlag.h"
#include "frontends/dialogue/Keyboard.h"
#include "platform/KeyDecoder.h"
#include "platform/windows/HandleInput.h"

// The keyboard as standard input delivers it. From a console, key events
// from ReadConsoleInputW (ConsoleKeys says what each one is); a change of
// the console's size wakes the wait too, reported as Key::Interrupted, so
// that the caller refreshes the display before it waits again. From a pipe
// or a file, its bytes, read as keys by the key decoder that reads a
// terminal's bytes on Linux. A break recorded, or arriving while the wait
// is on, ends the wait as Key::Interrupted.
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

    HANDLE input_;
    HANDLE wake_;
    const BreakFlag& breakFlag_;
    bool console_ = false;
    std::optional<DWORD> savedMode_;
    Key repeated_{};
    int repeats_ = 0;  // further copies of repeated_ still to hand out
    HandleInput bytes_;
    KeyDecoder decoder_;
};
