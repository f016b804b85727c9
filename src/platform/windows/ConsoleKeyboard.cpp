/*
 * Hands out keys one at a time, from console key events or from plain bytes, by a choice the
 * constructor makes once. On a console, enter comes before the waits and restore after them; the
 * waits in between end early when a break is recorded.
 */
#include "platform/windows/ConsoleKeyboard.h"

#include "platform/windows/ConsoleBreak.h"
#include "platform/windows/ConsoleKeys.h"

ConsoleKeyboard::ConsoleKeyboard(HANDLE input, HANDLE wakeEvent, const BreakFlag& breakFlag)
    : input_(input), wake_(wakeEvent), breakFlag_(breakFlag), bytes_(input, wakeEvent), decoder_(bytes_) {
    // GetConsoleMode succeeds only on a console handle, so a pipe or a file fails here and is read
    // as bytes.
    DWORD mode = 0;
    console_ = input_ != nullptr && input_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(input_, &mode) != 0;
}

void ConsoleKeyboard::enter() {
    DWORD mode = 0;
    if (!console_ || !::GetConsoleMode(input_, &mode)) return;
    savedMode_ = mode;
    constexpr DWORD lineEditing = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    // Processed input keeps Ctrl-C a control event instead of a key; without window input no size
    // record would arrive to wake fromConsole.
    DWORD keys = (mode | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT) & ~lineEditing;
    // Mouse clicks would select text on the window instead of reaching the program.
    keys &= ~static_cast<DWORD>(ENABLE_MOUSE_INPUT);
    ::SetConsoleMode(input_, keys);
}

void ConsoleKeyboard::restore() {
    if (savedMode_) ::SetConsoleMode(input_, *savedMode_);
    savedMode_.reset();
}

Key ConsoleKeyboard::waitKey() {
    // Tested before the repeats, so that a break is not kept waiting behind the copies of a held
    // key.
    if (breakFlag_.isSet()) return Key::of(Key::Kind::Interrupted);
    if (repeats_ > 0) {
        --repeats_;
        return repeated_;
    }
    return console_ ? fromConsole() : decoder_.next();
}

Key ConsoleKeyboard::fromConsole() {
    for (;;) {
        const HANDLE handles[] = {input_, wake_};
        const DWORD count = wake_ != nullptr ? 2 : 1;
        const DWORD woken = ::WaitForMultipleObjects(count, handles, FALSE, INFINITE);
        // When both handles are signalled the wait reports the lower index, the input, so the flag
        // is tested as well.
        if (woken == WAIT_OBJECT_0 + 1 || breakFlag_.isSet()) return Key::of(Key::Kind::Interrupted);
        if (woken != WAIT_OBJECT_0) return Key::of(Key::Kind::EndOfInput);

        INPUT_RECORD record{};
        DWORD read = 0;
        if (!::ReadConsoleInputW(input_, &record, 1, &read)) return Key::of(Key::Kind::EndOfInput);
        if (read == 0) continue;
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) return Key::of(Key::Kind::Interrupted);
        if (record.EventType != KEY_EVENT) continue;

        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        if (ConsoleKeys::isBreak(event.bKeyDown != 0, event.wVirtualKeyCode, event.dwControlKeyState)) {
            // Recorded as the console's own Ctrl-Break event would be.
            ConsoleBreak::onControl(CTRL_BREAK_EVENT);
            return Key::of(Key::Kind::Interrupted);
        }
        const std::optional<Key> key =
            ConsoleKeys::translate(event.bKeyDown != 0, event.wVirtualKeyCode,
                                   static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState);
        if (!key) continue;
        if (event.wRepeatCount > 1) {
            repeated_ = *key;
            // A count of 3 returns the key now and leaves 2 for the next calls of waitKey.
            repeats_ = event.wRepeatCount - 1;
        }
        return *key;
    }
}

void ConsoleKeyboard::discardPending() {
    // These copies have already left the console's queue, where the flush cannot reach them.
    repeats_ = 0;
    if (console_) {
        ::FlushConsoleInputBuffer(input_);
        return;
    }
    bytes_.discardPending();
    decoder_.reset();
}
