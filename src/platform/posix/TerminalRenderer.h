#pragma once

#include <array>
#include <chrono>

#include "console/Display.h"
#include "console/ScreenModel.h"
#include "platform/Clock.h"
#include "platform/OutputSink.h"
#include "platform/RepaintCue.h"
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
class TerminalRenderer final : public Display {
public:
    // refreshSoon sends at most one frame per interval.
    static constexpr std::chrono::milliseconds updateInterval{50};

    TerminalRenderer(OutputSink& output, const Clock& clock, SizeSource& sizeSource, RepaintCue& repaintCue)
        : output_(output), clock_(clock), sizeSource_(sizeSource), repaintCue_(repaintCue) {}

    void refresh(ScreenModel& screen) override;
    void refreshSoon(ScreenModel& screen) override;

    // Leaves the terminal as a shell expects it: attributes reset, autowrap
    // on, the cursor where it was last placed and shown. Nothing before the
    // first frame.
    void handBack();

private:
    struct Position {
        int row = 1;
        int column = 1;
        bool operator==(const Position&) const = default;
    };

    void paintWhole(const ScreenModel& screen, TerminalFrame& frame);
    void paintChanges(const ScreenModel& screen, TerminalFrame& frame);
    void paintRun(const ScreenModel& screen, int row, int firstColumn, int lastColumn, TerminalFrame& frame);
    int visibleRows() const;
    int visibleColumns() const;
    Position clippedCursor(const ScreenModel& screen) const;
    ScreenModel::Cell& sent(int row, int column);

    OutputSink& output_;
    const Clock& clock_;
    SizeSource& sizeSource_;
    RepaintCue& repaintCue_;

    bool painted_ = false;
    TerminalSize size_{};
    std::array<ScreenModel::Cell, std::size_t{ScreenModel::rows} * ScreenModel::columns> sent_{};
    Position sentCursor_{};
    std::chrono::steady_clock::time_point lastSend_{};
};
