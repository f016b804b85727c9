#pragma once

#include <string_view>

#include "core/Text.h"
#include "engine/BreakFlag.h"
#include "frontends/dialogue/Display.h"
#include "frontends/dialogue/HandBack.h"
#include "frontends/dialogue/Keyboard.h"
#include "frontends/dialogue/ScreenModel.h"

// The operator's screen and keyboard: texts written at the cursor of a
// 25x80 screen whose rows 1 to 24 scroll, replies typed one line at a time,
// and the Ctrl-Break key, acted on when a text is written or a reply is
// awaited. A key the reply reader refuses rings the bell and changes
// nothing else, so that the reply is only ever the line the screen shows. Acting on it hands the terminal back and ends
// the program by throwing ProgramEnd; the run that catches it then closes the channels.
class Console {
public:
    static constexpr int maxReplyLength = 255;

    Console(ScreenModel& screen, Keyboard& keyboard, BreakFlag& breakFlag, Display& display);

    // What gives the terminal back before the program ends; none: the
    // entry point does so once the run has returned.
    void connect(HandBack& handBack) { handBack_ = &handBack; }

    void clearScreen();
    void moveCursor(int row, int column);
    void writeText(std::string_view text);
    void writeNumber(int value);
    void endLine();
    Text readReply();
    // Called by the run between two blocks and between two counted lines:
    // acts on a pending break at once instead of at the next text written,
    // and lets the display send an update it held back once it is due.
    // Costs two flag tests when nothing is pending.
    void checkpoint() {
        actOnBreakIfSet();
        display_.sendHeldBack(screen_);
    }

    // The short report of an error that no handler takes: written without
    // the fit rule and without looking at the break flag.
    void writeFatalReport(int number, int locator);

    // The reply that a typed line gives: leading blanks skipped, then a
    // quoted text, or the text up to the first comma.
    static Text formReply(std::string_view typed);
    // A whole number as the console writes it: sign or blank, digits, blank.
    static Text numberText(int value);

private:
    void actOnBreakIfSet();
    [[noreturn]] void endProgram(int status);
    // The cursor to column 1 of the next row, scrolling as endLine does, but
    // within a statement: the display is not told.
    void advanceLine();
    void putCharacter(char character);
    void eraseLastTyped(Text& typed);

    ScreenModel& screen_;
    Keyboard& keyboard_;
    BreakFlag& breakFlag_;
    Display& display_;
    HandBack* handBack_ = nullptr;
};
