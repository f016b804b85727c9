#pragma once

#include "frontends/dialogue/ScreenModel.h"

// Where the shell's prompt starts once the program has ended.
enum class PromptPlace {
    // Column 1 of the row below the lowest row that shows anything, so that
    // no message or hint the operator may still read is covered.
    BelowTheScreen,
    // Column 1 of the cursor's row when that lies below everything shown:
    // the row the final message's line end led to, where the console's
    // own rules leave the cursor. Otherwise as BelowTheScreen.
    CursorRow,
};

// Gives the operator's terminal back once the program's end is decided:
// the screen brought up to date a last time, the terminal's own modes and
// cursor put back. The console calls it before it ends the program, so that
// the closing of the files, which can take a while after a big conversion,
// comes after the operator has the terminal again.
class HandBack {
public:
    virtual ~HandBack() = default;
    virtual void handBack(ScreenModel& screen) = 0;
};
