/*
 * Draws text straight into the cells of the visible console window, and moves or hides its cursor.
 * Rows and columns count from 1 within the window; the corner that size() last recorded turns them
 * into screen buffer coordinates, so size() has to run before anything is drawn or placed. Drawing
 * reports no failure to the caller.
 */
#include "platform/windows/Win32ConsoleCells.h"

#include <algorithm>

namespace {
constexpr WORD lightGreyOnBlack = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
}  // namespace

TerminalSize Win32ConsoleCells::size() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(output_, &info)) return {0, 0};
    const TerminalSize now{info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
    // A window that has only scrolled keeps the corner recorded before, so drawing goes on in the
    // same buffer cells.
    if (now != size_) {
        size_ = now;
        top_ = info.srWindow.Top;
        left_ = info.srWindow.Left;
    }
    return now;
}

void Win32ConsoleCells::write(int row, int column, std::u16string_view characters) {
    // No characters would make a region whose right edge lies left of its left one.
    if (characters.empty()) return;
    buffer_.resize(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        buffer_[i].Char.UnicodeChar = static_cast<WCHAR>(characters[i]);
        buffer_[i].Attributes = lightGreyOnBlack;
    }
    // With left_ 0 and top_ 100, row 1 and column 5 give the buffer cell x 4, y 100.
    const SHORT x = static_cast<SHORT>(left_ + column - 1);
    const SHORT y = static_cast<SHORT>(top_ + row - 1);
    SMALL_RECT region{x, y, static_cast<SHORT>(x + static_cast<SHORT>(characters.size()) - 1), y};
    ::WriteConsoleOutputW(output_, buffer_.data(), COORD{static_cast<SHORT>(characters.size()), 1}, COORD{0, 0},
                          &region);
}

void Win32ConsoleCells::placeCursor(int row, int column) {
    ::SetConsoleCursorPosition(output_,
                               COORD{static_cast<SHORT>(left_ + column - 1), static_cast<SHORT>(top_ + row - 1)});
}

void Win32ConsoleCells::showCursor(bool shown) {
    CONSOLE_CURSOR_INFO cursor{};
    // Read first because the call that sets visibility sets the cursor's height too, which is to
    // stay.
    if (!::GetConsoleCursorInfo(output_, &cursor)) return;
    cursor.bVisible = shown ? TRUE : FALSE;
    ::SetConsoleCursorInfo(output_, &cursor);
}

void Win32ConsoleCells::ringBell() {
    // The console's processed output, on by default, beeps for BEL and
    // leaves the cursor where it is; without a console nothing is written.
    DWORD written = 0;
    ::WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

void Win32ConsoleCells::startFreshLine(int row) {
    if (size_.rows <= 0) return;
    // In a window of 25 rows, row 27 puts the cursor on row 25, and the loop then writes two line
    // ends.
    placeCursor(std::min(row, size_.rows), 1);
    // Line ends written at the window's last row scroll it, as they would
    // scroll a terminal.
    for (int below = size_.rows; below < row; ++below) {
        DWORD written = 0;
        ::WriteConsoleW(output_, L"\r\n", 2, &written, nullptr);
    }
    // The line ends may have moved the cursor or scrolled the buffer, so the row to blank is asked
    // for, not computed.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(output_, &info)) return;
    const COORD start{0, info.dwCursorPosition.Y};
    DWORD blanked = 0;
    ::FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(info.dwSize.X), start, &blanked);
    ::FillConsoleOutputAttribute(output_, lightGreyOnBlack, static_cast<DWORD>(info.dwSize.X), start, &blanked);
    ::SetConsoleCursorPosition(output_, start);
}
