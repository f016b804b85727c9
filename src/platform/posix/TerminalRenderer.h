#pragma once

#include <array>
#include <chrono>
#include <string_view>

#include "core/CodePage866.h"
#include "frontends/dialogue/Display.h"
#include "frontends/dialogue/HandBack.h"
#include "frontends/dialogue/ScreenModel.h"
#include "platform/Clock.h"
#include "platform/OutputSink.h"
#include "platform/RepaintCue.h"
#include "platform/SentScreen.h"
#include "platform/SizeSource.h"

class TerminalFrame;

// Mirrors the screen model onto a terminal from its top-left corner. It
// keeps a copy of what it last sent and sends only the cells that differ,
// each positioned explicitly and painted light grey on black, blanks
// included; an unchanged model costs no bytes at all. Autowrap is off while
// a frame is painted, so that the bottom-right cell never scrolls the
// terminal, and every frame goes out in one write. The first frame, and the
// first after a repaint cue (resize, continue after a stop), paints every
// cell that fits the terminal and blanks the rest of a larger one; a smaller
// terminal shows the part of the screen that fits.
//
// The cursor is shown only by refresh, when a key is awaited or the program
// ends; the frames of refreshSoon leave it hidden while the program works.
// A frame that refreshSoon holds back for the interval goes out from
// sendHeldBack once the interval has passed, so that the last redraw of a
// long stretch without redraws still reaches the terminal.
class TerminalRenderer final : public Display {
public:
    // refreshSoon sends at most one frame per interval.
    static constexpr std::chrono::milliseconds updateInterval{50};
    // While a frame is held back, sendHeldBack reads the clock on one call
    // in this many; the calls come between blocks, a fraction of a
    // microsecond apart, so that a frame is still at most microseconds late.
    static constexpr int callsPerClockRead = 64;

    TerminalRenderer(OutputSink& output, const Clock& clock, SizeSource& sizeSource, RepaintCue& repaintCue)
        : output_(output), clock_(clock), sizeSource_(sizeSource), repaintCue_(repaintCue) {}

    void refresh(ScreenModel& screen) override;
    void refreshSoon(ScreenModel& screen) override;
    // Sent at once and on its own: it changes no cell.
    void ringBell() override;

    // The first frame, and every whole repaint, starts by scrolling every
    // line the terminal shows into its scrollback, so that the screen is
    // drawn on blank lines and nothing the user had on the terminal is lost.
    // For a real terminal only: a screen log has no scrollback to keep.
    void keepTerminalHistory() { keepHistory_ = true; }

    // The bytes that show each character (UTF-8 until told otherwise); they
    // must outlive the renderer.
    void sendGlyphs(const std::array<std::string_view, 256>& glyphs) { glyphs_ = &glyphs; }

    // Leaves the terminal as a shell expects it: attributes reset, autowrap
    // on, the cursor shown in column 1 of the row below the lowest row that
    // shows anything, so that the shell's prompt starts on a blank line
    // below the screen's last message, or further down on the cursor's row
    // when `place` asks for it and the last frame's cursor stands there.
    // Nothing before the first frame.
    void handBack(PromptPlace place = PromptPlace::BelowTheScreen);

private:
    using Position = SentScreen::Position;

    bool repaintWanted() const override;
    void sendHeldBackIfDue(ScreenModel& screen) override;
    // The lowest row of the terminal that shows anything but blanks; 0: none.
    int lowestShownRow();
    void send(ScreenModel& screen, bool showCursor);
    void paintWhole(const ScreenModel& screen, TerminalFrame& frame);
    void paintChanges(const ScreenModel& screen, TerminalFrame& frame);
    void paintRun(const ScreenModel& screen, int row, int firstColumn, int lastColumn, TerminalFrame& frame);
    void scrollIntoHistory(TerminalFrame& frame) const;

    OutputSink& output_;
    const Clock& clock_;
    SizeSource& sizeSource_;
    RepaintCue& repaintCue_;

    const std::array<std::string_view, 256>* glyphs_ = &CodePage866::utf8;
    bool painted_ = false;
    bool keepHistory_ = false;
    SentScreen sent_;
    // The model's cursor as of the last frame, and whether the terminal
    // shows its cursor there (as it does before the first frame).
    Position cursor_{};
    bool cursorShown_ = true;
    std::chrono::steady_clock::time_point lastSend_{};
    int callsUntilClockRead_ = 0;
};
