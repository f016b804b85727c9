#pragma once

#include <windows.h>

#include <cstddef>

#include "io/FileSystem.h"
#include "platform/windows/ConsoleText.h"
#include "platform/windows/WindowsErrors.h"

// A standard stream that is a console window. The program's bytes are
// UTF-8; they go out through WriteConsoleW as UTF-16, so that names show
// right whatever the console's code page. Colour sequences reach the window
// only when it understands them: virtual-terminal processing is turned on
// first, and where the console refuses it they are left out. The console's
// mode is put back when the stream is done with.
class ConsoleOutput {
public:
    // Whether the handle is a console screen buffer.
    static bool isConsole(HANDLE handle);

    // Failures are told in the words of `errors`, which outlives this.
    ConsoleOutput(HANDLE handle, WindowsErrors& errors);
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // Whether colour sequences are shown as colours.
    bool showsColour() const { return colour_; }
    // Takes every byte; a character cut at the end is written with the rest.
    FileSystem::Transferred write(const char* from, std::size_t count);

private:
    HANDLE handle_;
    WindowsErrors& errors_;
    DWORD savedMode_ = 0;
    bool changedMode_ = false;
    bool colour_ = false;
    ConsoleText text_;
};
