#pragma once

#include "engine/BreakFlag.h"
#include "frontends/dialogue/Display.h"
#include "frontends/dialogue/HandBack.h"
#include "frontends/dialogue/Keyboard.h"
#include "frontends/dialogue/ScreenModel.h"
#include "platform/SteadyClock.h"
#include "platform/windows/ConsoleBreak.h"
#include "platform/windows/ConsoleKeyboard.h"
#include "platform/windows/ConsoleRenderer.h"
#include "platform/windows/Win32ConsoleCells.h"

// Everything the console needs from a Windows console, in one piece: the
// keyboard on standard input, the display on standard output's console
// window, the break flag set by Ctrl-C, Ctrl-Break and the closing of the
// window. Standard input may be a pipe or a file instead; standard output
// that is not a console shows nothing. The console's input modes are handed
// back on every way out: finish(), or the destructor when an exception or
// an early return skips it. There is no second screen buffer, so the
// window keeps showing the screen and the prompt follows at the cursor.
class ConsolePlatform {
public:
    ConsolePlatform();
    ~ConsolePlatform();
    ConsolePlatform(const ConsolePlatform&) = delete;
    ConsolePlatform& operator=(const ConsolePlatform&) = delete;

    Keyboard& keyboard() { return keyboard_; }
    BreakFlag& breakFlag() { return break_; }
    Display& display() { return renderer_; }

    // Installs the break handler and sets the console's modes for keys.
    void start();
    // The last refresh of the screen, then the console's modes as they were.
    void finish(ScreenModel& screen, PromptPlace place = PromptPlace::BelowTheScreen);

private:
    ConsoleBreak break_;
    Win32ConsoleCells cells_;
    SteadyClock clock_;
    ConsoleRenderer renderer_;
    ConsoleKeyboard keyboard_;
    bool finished_ = false;
};
