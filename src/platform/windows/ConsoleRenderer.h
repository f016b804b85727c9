#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "frontends/dialogue/Display.h"
#include "frontends/dialogue/HandBack.h"
#include "frontends/dialogue/ScreenModel.h"
#include "platform/Clock.h"
#include "platform/SentScreen.h"
#include "platform/windows/ConsoleCells.h"

// Mirrors the screen model onto a Windows console window from its top-left
// cell, through the classic console calls rather than escape sequences. It
// keeps a copy of what it last wrote and writes only the runs of cells that
// differ, in rows the model marks as changed; an unchanged model costs no
// call at all. The first frame, and the first after the window has changed
// its size, first scrolls what the window showed into the console's
// history, then writes every cell that fits the window and blanks the rest
// of a larger one; a smaller window shows the part of the screen that fits.
//
// The cursor is shown only by refresh, when a key is awaited or the program
// ends; the frames of refreshSoon hide it while the program works.
class ConsoleRenderer final : public Display {
public:
    // refreshSoon writes at most one frame per interval.
    static constexpr std::chrono::milliseconds updateInterval{50};
    // While a frame is held back, sendHeldBack reads the clock on one call
    // in this many, and so does refreshSoon while the screen stays as it
    // was held back; the calls come between blocks, a fraction of a
    // microsecond apart, so that a frame is still at most microseconds late.
    static constexpr int callsPerClockRead = 64;

    ConsoleRenderer(ConsoleCells& cells, const Clock& clock) : cells_(cells), clock_(clock) {}

    void refresh(ScreenModel& screen) override;
    void refreshSoon(ScreenModel& screen) override;
    void ringBell() override { cells_.ringBell(); }

    // Leaves the window as a shell expects it: the cursor shown at column 1
    // of a blank line below the lowest row that holds anything, so that
    // the prompt that follows overwrites nothing the program left on the
    // screen; or further down, on the cursor's row, when `place` asks for
    // it. Nothing before the first frame.
    void handBack(const ScreenModel& screen, PromptPlace place = PromptPlace::BelowTheScreen);

private:
    void sendHeldBackIfDue(ScreenModel& screen) override;

    using Position = SentScreen::Position;

    void send(ScreenModel& screen, bool showCursor);
    void paintWhole(const ScreenModel& screen);
    void paintChanges(const ScreenModel& screen);
    void paintRun(const ScreenModel& screen, int row, int firstColumn, int lastColumn);

    ConsoleCells& cells_;
    const Clock& clock_;

    bool painted_ = false;
    SentScreen sent_;
    Position sentCursor_{};
    // Whether the window shows its cursor, as it does before the first frame.
    bool cursorShown_ = true;
    std::chrono::steady_clock::time_point lastSend_{};
    int callsUntilClockRead_ = 0;
    std::uint64_t changesHeldBack_ = 0;  // the screen's changes when refreshSoon last held a frame back
    std::u16string run_;
};
