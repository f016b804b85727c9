#pragma once

#include "frontends/dialogue/ScreenModel.h"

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
