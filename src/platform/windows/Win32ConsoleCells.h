#pragma once

#include <windows.h>

#include <vector>

#include "platform/windows/ConsoleCells.h"

// The cells of the console window the program's standard output shows,
// written with WriteConsoleOutputW in light grey on black (attribute 7) and
// never through the console's own cursor, so that writing the bottom-right
// cell scrolls nothing. The window's top-left cell in the screen buffer is
// taken whenever the window's size is found changed. When standard output
// is not a console there is no window: its size is 0 by 0 and nothing is
// written.
class Win32ConsoleCells final : public ConsoleCells {
public:
    explicit Win32ConsoleCells(HANDLE output) : output_(output) {}

    TerminalSize size() override;
    void write(int row, int column, std::u16string_view characters) override;
    void placeCursor(int row, int column) override;
    void showCursor(bool shown) override;
    void startFreshLine(int row) override;
    void ringBell() override;

private:
    HANDLE output_;
    TerminalSize size_{0, 0};
    SHORT top_ = 0;
    SHORT left_ = 0;
    std::vector<CHAR_INFO> buffer_;
};
