#pragma once

#include <string_view>

#include "platform/SizeSource.h"

// The cells of a Windows console window, as the renderer needs them: the
// window's size, runs of characters written into a row (light grey on
// black), the cursor and whether it shows, and the bell. Rows and columns count from 1
// at the window's top-left cell. The console in the program, a recording
// grid in tests.
class ConsoleCells {
public:
    virtual ~ConsoleCells() = default;
    virtual TerminalSize size() = 0;
    // The characters go into the row from the column on; they fit the window.
    virtual void write(int row, int column, std::u16string_view characters) = 0;
    virtual void placeCursor(int row, int column) = 0;
    virtual void showCursor(bool shown) = 0;
    // The cursor to column 1 of the row, on a line made blank; a row below
    // the window's last scrolls the window up by as many lines as it takes.
    virtual void startFreshLine(int row) = 0;
    // Sounds the console's bell; no cell and not the cursor changes.
    virtual void ringBell() = 0;
};
