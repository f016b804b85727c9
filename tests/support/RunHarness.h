#pragma once

#include <string>

#include "frontends/dialogue/Console.h"
#include "frontends/dialogue/ConversionRun.h"
#include "io/TextFile.h"
#include "support/ConsoleFakes.h"
#include "support/MemoryFileSystem.h"

// The run driver with everything under it: a scripted keyboard, a screen
// model, and a disk (in memory unless the test needs the real one). Connect
// what the test needs, type the replies, execute, then read the screen and
// the disk.
template <class Disk>
struct BasicRunHarness {
    ScreenModel screen;
    ScriptedKeyboard keyboard;
    FakeBreakFlag breakFlag;
    CountingDisplay display;
    Disk disk;
    TextFile files{disk};
    Console console{screen, keyboard, breakFlag, display};
    ConversionRun run{console, files, disk};

    std::string row(int r, int from = 1, int to = 80) const { return screen.rowText(r, from, to); }
    std::pair<int, int> cursor() const { return {screen.cursorRow(), screen.cursorColumn()}; }
};

using RunHarness = BasicRunHarness<MemoryFileSystem>;
