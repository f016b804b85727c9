/*
 * Tells whether the process has its console to itself, and holds the window open until a fresh key
 * press. The wait opens the console's own buffers, changes the input mode for its duration and
 * puts it back before closing them.
 */
#include "platform/windows/LoneConsole.h"

#include <windows.h>

#include <string_view>

namespace {

// Keys that only modify or lock others do not end the wait; VK_MENU is Alt.
bool isModifierAlone(WORD key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL || key == VK_NUMLOCK ||
           key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

void show(HANDLE output, std::u16string_view text) {
    DWORD written = 0;
    ::WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

bool LoneConsole::isAlone() {
    // Room for two is enough: with more processes the call returns the number needed, and on
    // failure 0, so only a result of 1 means alone.
    DWORD processes[2] = {};
    return ::GetConsoleProcessList(processes, 2) == 1;
}

void LoneConsole::waitForKey() {
    // The console's own buffers, whatever the standard streams were given.
    const HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE) {
        // At column 1 of a line of its own.
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(output, &info) && info.dwCursorPosition.X != 0) show(output, u"\r\n");
        show(output, prompt);
        DWORD mode = 0;
        const bool moded = ::GetConsoleMode(input, &mode) != 0;
        // Ctrl-C is a key here like any other, not a break.
        if (moded) ::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT));
        ::FlushConsoleInputBuffer(input);
        for (;;) {
            INPUT_RECORD record{};
            DWORD read = 0;
            // A failing read ends the wait rather than spinning on it.
            if (!::ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
            // Key releases, mouse and resize events are passed over, so letting go of a key
            // pressed earlier does not count.
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                !isModifierAlone(record.Event.KeyEvent.wVirtualKeyCode)) {
                break;
            }
        }
        if (moded) ::SetConsoleMode(input, mode);
        show(output, u"\r\n");
    }
    // Each handle is closed on its own account, since one may have opened where the other failed.
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
}
