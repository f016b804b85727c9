#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/CodePage866.h"
#include "frontends/dialogue/Display.h"
#include "frontends/dialogue/HandBack.h"
#include "frontends/dialogue/ScreenModel.h"
#include "platform/Clock.h"
#include "platform/CursorReport.h"
#include "platform/FramePacer.h"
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
// terminal (under 80x25) shows a one-line notice instead, until it is large
// enough again.
//
// A terminal that is resized moves what it shows: it pulls lines back from
// its scrollback above the screen, or pushes some into it, and may do so
// again while a repaint is on its way; the size the system reports may lag
// behind the terminal's own (tmux tells it up to a quarter of a second
// late). So the repaint after a resize is placed by no row number: it
// starts from the cursor, which the terminal moves with the lines it
// stands on, goes up to the screen's first row and paints the rows one
// below the other, so that the terminal scrolls only when it truly lacks
// rows below the screen, and then only the lines above the screen, back
// into the scrollback they came from. The frames that change cells move
// from the cursor as well, up or down from the row the last frame left it
// on, so that they too land on the screen while the terminal has moved it
// without telling the program yet. The terminal's answer to a request for
// the cursor's position, asked after the repaint, tells which row the
// screen then stands on, for a continue after a stop, which repaints where
// the screen stood.
//
// The cursor is shown only by refresh, when a key is awaited or the program
// ends; the frames of refreshSoon leave it hidden while the program works.
// A frame that refreshSoon holds back for the interval goes out from
// sendHeldBack once the interval has passed, so that the last redraw of a
// long stretch without redraws still reaches the terminal. So does a frame
// the pacer holds back while the terminal does not keep up: the cells it
// would have sent stay unsent, and a later frame sends them.
class TerminalRenderer final : public Display {
public:
    // refreshSoon sends at most one frame per interval.
    static constexpr std::chrono::milliseconds updateInterval{50};
    // While a frame is held back, sendHeldBack reads the clock on one call
    // in this many, and so does refreshSoon while the screen stays as it
    // was held back; the calls come between blocks, a fraction of a
    // microsecond apart, so that a frame is still at most microseconds late.
    static constexpr int callsPerClockRead = 64;

    TerminalRenderer(OutputSink& output, const Clock& clock, SizeSource& sizeSource, RepaintCue& repaintCue)
        : output_(output), clock_(clock), sizeSource_(sizeSource), repaintCue_(repaintCue) {}

    void refresh(ScreenModel& screen) override;
    void refreshSoon(ScreenModel& screen) override;
    // Sent at once and on its own: it changes no cell.
    void ringBell() override;

    // The first frame starts by scrolling every line the terminal shows
    // into its scrollback, so that the screen is drawn on blank lines and
    // nothing the user had on the terminal is lost. Later whole repaints
    // paint the screen where it stands, leaving the rows above it alone.
    // For a real terminal only: a screen log has no scrollback to keep.
    void keepTerminalHistory() { keepHistory_ = true; }

    // Cells in the terminal's own colours rather than light grey on black:
    // for a terminal without colours, or a user who asked for none.
    void leaveColoursAlone() { coloured_ = false; }

    // How the renderer learns where the screen stands on the terminal after
    // a whole repaint from the cursor; without it a resize paints the screen
    // where it stood.
    void askCursorWith(CursorReport& report) { cursorReport_ = &report; }

    // What keeps the frames from outrunning a terminal that has stopped
    // reading; without it every frame goes out at once.
    void paceWith(FramePacer& pacer) { pacer_ = &pacer; }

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
    // The cells of a run where the terminal's cursor stands.
    void paintCells(const ScreenModel& screen, int row, int firstColumn, int lastColumn, TerminalFrame& frame);
    void scrollIntoHistory(TerminalFrame& frame, int lines) const;
    // Before a whole repaint: the terminal's size, and where the screen's
    // first row stands: found from the cursor after a resize, the row it
    // stood on otherwise (scrolling the terminal if the screen no longer
    // fits below it).
    void placeScreen(bool first, TerminalFrame& frame);
    // The cursor, left where the model had it, goes to the screen's first row.
    void placeFromTheCursor(TerminalFrame& frame);
    // After a repaint from the cursor: the terminal row of the screen's
    // first row, by the cursor's reported position.
    void learnWhereTheScreenStands();
    void showTooSmallNotice(TerminalFrame& frame);
    // A frame that changes cells, and the hand-back, move from the cursor
    // where the terminal may move the screen behind the program's back.
    void moveFromTheCursor();
    // Moves the terminal's cursor to a cell of the screen: by its terminal
    // row, or from the row it stands on in a frame that moves from the cursor.
    void goTo(TerminalFrame& frame, int row, int column);
    // Moves the terminal's cursor to a cell of the screen, and notes it there.
    void moveTo(TerminalFrame& frame, Position position);
    // The frame, closed for the pacer, in one write; after a repaint from
    // the cursor, the request that tells where the screen now stands.
    void write(TerminalFrame& frame);
    int terminalRow(int row) const { return origin_ + row - 1; }

    OutputSink& output_;
    const Clock& clock_;
    SizeSource& sizeSource_;
    RepaintCue& repaintCue_;

    CursorReport* cursorReport_ = nullptr;
    FramePacer* pacer_ = nullptr;
    const std::array<std::string_view, 256>* glyphs_ = &CodePage866::utf8;
    bool painted_ = false;
    bool keepHistory_ = false;
    bool coloured_ = true;
    SentScreen sent_;
    TerminalSize window_{};
    // The terminal row of the screen's first row; it moves when a resize
    // pulls lines back from the scrollback or pushes some into it.
    int origin_ = 1;
    // A window smaller than the screen shows a one-line notice instead.
    bool tooSmall_ = false;
    // The frame being built moves relative to the screen row the terminal's
    // cursor stands on (rowNow_) rather than to terminal rows; a whole
    // repaint from the cursor paints each row below the one before, and is
    // followed by a request for the cursor's position (askAfterFrame_).
    bool fromCursor_ = false;
    bool askAfterFrame_ = false;
    int rowNow_ = 1;
    // Whether the terminal's cursor is known to stand at cursor_.
    bool cursorKnown_ = false;
    // The model's cursor as of the last frame, and whether the terminal
    // shows its cursor there (as it does before the first frame).
    Position cursor_{};
    bool cursorShown_ = true;
    std::chrono::steady_clock::time_point lastSend_{};
    int callsUntilClockRead_ = 0;
    std::uint64_t changesHeldBack_ = 0;  // the screen's changes when refreshSoon last held a frame back
};
