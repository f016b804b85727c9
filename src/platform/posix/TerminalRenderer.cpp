#include "platform/posix/TerminalRenderer.h"

#include <algorithm>

#include "platform/posix/EscapeSequences.h"
#include "platform/posix/TerminalFrame.h"

void TerminalRenderer::refresh(ScreenModel& screen) {
    send(screen, true);
}

void TerminalRenderer::refreshSoon(ScreenModel& screen) {
    // The first frame, and the first after a key wait, go out at once: the
    // cursor shown for the reply is hidden as soon as the work begins.
    if (!painted_ || cursorShown_) {
        send(screen, false);
        return;
    }
    // No cell to send: not even the clock needs to be read. This keeps the
    // redraws of an unchanged progress line nearly free; a cursor that only
    // moved is put in place by the next refresh, before any key is awaited.
    if (!screen.anyDamage() && !repaintCue_.repaintPending()) return;
    // A redraw that changed nothing since a frame was held back (the same
    // progress line, block after block) reads the clock as seldom as
    // sendHeldBack does: they share its count.
    const bool changedSinceHeld = !holdingBack() || screen.changes() != changesHeldBack_;
    if (!changedSinceHeld && --callsUntilClockRead_ > 0) return;
    if (clock_.now() - lastSend_ < updateInterval) {
        // A change held back is looked at again on the next call.
        callsUntilClockRead_ = changedSinceHeld ? 0 : callsPerClockRead;
        changesHeldBack_ = screen.changes();
        holdBack(true);
        return;
    }
    send(screen, false);
}

void TerminalRenderer::ringBell() {
    output_.write(EscapeSequences::bell);
}

bool TerminalRenderer::repaintWanted() const {
    return repaintCue_.repaintPending();
}

void TerminalRenderer::sendHeldBackIfDue(ScreenModel& screen) {
    // A resize or a continue during the work (the count included, which
    // draws nothing of its own) is repainted at once, unless the pacer held
    // the last frame back: it is asked again an interval later.
    if (repaintCue_.repaintPending() && (pacer_ == nullptr || clock_.now() - lastSend_ >= updateInterval)) {
        send(screen, false);
        return;
    }
    if (--callsUntilClockRead_ > 0) return;
    callsUntilClockRead_ = callsPerClockRead;
    if (clock_.now() - lastSend_ >= updateInterval) send(screen, false);
}

void TerminalRenderer::send(ScreenModel& screen, bool showCursor) {
    // A terminal that has not taken the last frames gets no new one; the
    // next try comes an interval later.
    if (pacer_ != nullptr && painted_ && !pacer_->readyForFrame(showCursor)) {
        holdBack(true);
        callsUntilClockRead_ = callsPerClockRead;
        lastSend_ = clock_.now();
        return;
    }
    // Taken on every frame, so that a request made before the first frame
    // does not cause a second whole repaint.
    const bool repaintAsked = repaintCue_.takeRepaintRequest();
    const bool first = !painted_;
    const bool whole = first || repaintAsked;
    TerminalFrame frame;
    fromCursor_ = false;
    askAfterFrame_ = false;
    if (whole) {
        placeScreen(first, frame);
    } else {
        moveFromTheCursor();
    }

    if (tooSmall_) {
        if (whole) showTooSmallNotice(frame);
        screen.clearDamage();
        holdBack(false);
        painted_ = true;
        if (!frame.empty()) write(frame);
        return;
    }

    TerminalFrame cells(*glyphs_, coloured_);
    if (whole) {
        paintWhole(screen, cells);
    } else {
        paintChanges(screen, cells);
    }
    screen.clearDamage();
    holdBack(false);

    const Position cursor = sent_.clippedCursor(screen);
    if (!cells.empty() || !frame.empty()) {
        if (cursorShown_) frame.append(EscapeSequences::hideCursor);
        frame.append(EscapeSequences::autowrapOff);
        frame.append(cells.bytes());
        // Between frames the terminal is left in a state a shell can live
        // with, in case the program is killed before it can hand it back.
        frame.append(EscapeSequences::resetAttributes);
        frame.append(EscapeSequences::autowrapOn);
        // The cursor left where the model has it, also while it is hidden,
        // so that a resize finds the screen again by it.
        moveTo(frame, cursor);
        cursorShown_ = false;
    } else if (showCursor && (!cursorShown_ || cursor != cursor_)) {
        moveTo(frame, cursor);
    }
    if (showCursor) {
        if (!cursorShown_) frame.append(EscapeSequences::showCursor);
        cursorShown_ = true;
    } else if (cursorShown_) {
        frame.append(EscapeSequences::hideCursor);
        cursorShown_ = false;
    }
    painted_ = true;

    if (!frame.empty()) {
        write(frame);
        lastSend_ = clock_.now();
    }
}

void TerminalRenderer::write(TerminalFrame& frame) {
    if (pacer_ != nullptr) frame.append(pacer_->closeFrame(frame.bytes().size()));
    output_.write(frame.bytes());
    if (askAfterFrame_) learnWhereTheScreenStands();
}

void TerminalRenderer::moveFromTheCursor() {
    // A terminal that answers for its cursor may move what it shows at any
    // time, and tell the program late: the frames go from the cursor, which
    // moves with the screen, rather than to rows that may have moved.
    fromCursor_ = cursorReport_ != nullptr && cursorKnown_;
    rowNow_ = cursor_.row;
}

void TerminalRenderer::goTo(TerminalFrame& frame, int row, int column) {
    if (!fromCursor_) {
        frame.moveTo(terminalRow(row), column);
        return;
    }
    frame.moveUp(rowNow_ - row);
    frame.moveDown(row - rowNow_);
    frame.moveToColumn(column);
    rowNow_ = row;
}

void TerminalRenderer::moveTo(TerminalFrame& frame, Position position) {
    goTo(frame, position.row, position.column);
    cursor_ = position;
    cursorKnown_ = true;
}

void TerminalRenderer::placeScreen(bool first, TerminalFrame& frame) {
    window_ = sizeSource_.size();
    tooSmall_ = window_.rows < ScreenModel::rows || window_.columns < ScreenModel::columns;
    if (first) {
        origin_ = 1;
        if (tooSmall_) return;
        sent_.resize(window_);
        // What the terminal showed goes into its scrollback, so that the
        // screen is drawn on blank lines and nothing the user had is lost.
        if (keepHistory_) scrollIntoHistory(frame, window_.rows);
        return;
    }
    // A continue finds the terminal as the shell left it: its cursor tells
    // nothing of the screen, which is painted where it stood. After a
    // resize the cursor, left where the model had it, leads to the screen.
    const bool continued = repaintCue_.takeContinued();
    if (!continued && cursorReport_ != nullptr && cursorKnown_) {
        placeFromTheCursor(frame);
        return;
    }
    origin_ = std::max(origin_, 1);
    if (tooSmall_) return;
    // A screen that no longer fits below its first row takes the room from
    // the rows above it, which go back into the scrollback they came from.
    const int overflow = origin_ + ScreenModel::rows - 1 - window_.rows;
    if (overflow > 0) {
        scrollIntoHistory(frame, overflow);
        origin_ -= overflow;
    }
    sent_.resize({window_.rows - origin_ + 1, window_.columns});
}

void TerminalRenderer::placeFromTheCursor(TerminalFrame& frame) {
    fromCursor_ = true;
    askAfterFrame_ = true;
    rowNow_ = 1;
    // Rows of the screen the terminal pushed above its top are painted from
    // the top row again: the terminal stops the cursor there.
    frame.append(EscapeSequences::carriageReturn);
    frame.moveUp(cursor_.row - 1);
    if (tooSmall_) return;
    sent_.resize({ScreenModel::rows, window_.columns});
    // Room for every row of the screen: a line feed on the terminal's last
    // row scrolls one line above the screen back into the scrollback, so
    // the terminal scrolls only as far as it lacks rows now, whatever size
    // it was told to have. The lines come in the terminal's own colours.
    for (int row = 2; row <= ScreenModel::rows; ++row) frame.append(EscapeSequences::lineFeed);
    frame.moveUp(ScreenModel::rows - 1);
    // Whatever a larger terminal shows right of and below the screen is
    // blanked: the first row to its end, the rest from the second row down,
    // since an erase from the terminal's top-left corner would have tmux
    // push everything the terminal shows into its scrollback first.
    frame.eraseToEndOfLine();
    frame.append(EscapeSequences::lineFeed);
    frame.eraseBelow();
    frame.moveUp(1);
}

void TerminalRenderer::learnWhereTheScreenStands() {
    askAfterFrame_ = false;
    // The request follows the repaint, so the answer counts every line the
    // terminal scrolled for it; a resize that came after the repaint moved
    // the cursor along with the screen, and asks for a repaint of its own.
    const auto answer = cursorReport_->ask();
    if (answer) {
        origin_ = std::max(answer->row - cursor_.row + 1, 1);
    } else {
        // No answer in time: the screen is taken to stand where it stood,
        // as far as the terminal's size allows.
        origin_ = std::clamp(origin_, 1, std::max(window_.rows - ScreenModel::rows + 1, 1));
    }
}

void TerminalRenderer::showTooSmallNotice(TerminalFrame& frame) {
    std::string notice = "The window is " + std::to_string(window_.columns) + "x" + std::to_string(window_.rows) +
                         "; the screen needs 80x25. Make it larger.";
    notice.resize(std::min(notice.size(), static_cast<std::size_t>(std::max(window_.columns - 1, 0))));
    if (cursorShown_) frame.append(EscapeSequences::hideCursor);
    // From the cursor the frame already stands on the screen's first row.
    if (!fromCursor_) frame.moveTo(origin_, 1);
    frame.append(EscapeSequences::resetAttributes);
    // The rest erased from the notice's end: never from the top-left
    // corner, which tmux would push into its scrollback first.
    frame.append(notice);
    frame.append(EscapeSequences::eraseBelow);
    cursorShown_ = false;
    // The row the next resize measures from: the notice's.
    cursorKnown_ = true;
    cursor_ = {1, static_cast<int>(notice.size()) + 1};
}

void TerminalRenderer::handBack(PromptPlace place) {
    if (!painted_) return;
    if (pacer_ != nullptr) pacer_->settle();
    TerminalFrame frame;
    frame.append(EscapeSequences::resetAttributes);
    frame.append(EscapeSequences::autowrapOn);
    // Below everything the screen shows, so that the shell goes on on blank
    // lines and no message or hint the operator may still read is covered.
    const int lowest = tooSmall_ ? 1 : lowestShownRow();
    const bool onCursorRow = !tooSmall_ && place == PromptPlace::CursorRow && cursor_.row > lowest;
    // From the cursor, which the terminal may have moved with the screen
    // since the last answer; by its terminal row once a write was cut short
    // or dropped (a signal that ends the program abandons a frame that
    // cannot go out), which may have left the cursor anywhere.
    if (output_.everythingWritten()) moveFromTheCursor();
    goTo(frame, onCursorRow ? cursor_.row : std::max(lowest, 1), 1);
    fromCursor_ = false;
    frame.append(EscapeSequences::showCursor);
    if (!onCursorRow && lowest > 0) frame.append(EscapeSequences::lineEnd);
    output_.write(frame.bytes());
    cursorShown_ = true;
}

int TerminalRenderer::lowestShownRow() {
    for (int row = sent_.visibleRows(); row >= 1; --row) {
        for (int column = 1; column <= sent_.visibleColumns(); ++column) {
            if (sent_.cell(row, column).character != ' ') return row;
        }
    }
    return 0;
}

void TerminalRenderer::scrollIntoHistory(TerminalFrame& frame, int lines) const {
    // Each line feed on the bottom row scrolls one line off the top.
    frame.moveTo(std::max(window_.rows, 1), 1);
    for (int line = 0; line < lines; ++line) frame.append(EscapeSequences::lineFeed);
}

void TerminalRenderer::paintWhole(const ScreenModel& screen, TerminalFrame& frame) {
    if (fromCursor_) {
        // From column 1 of the screen's first row, one row below the other.
        for (int row = 1; row <= sent_.visibleRows(); ++row) {
            if (row > 1) frame.append(EscapeSequences::lineEnd);
            paintCells(screen, row, 1, sent_.visibleColumns(), frame);
        }
        rowNow_ = sent_.visibleRows();
        return;
    }
    for (int row = 1; row <= sent_.visibleRows(); ++row) {
        paintRun(screen, row, 1, sent_.visibleColumns(), frame);
        if (sent_.size().columns > ScreenModel::columns) {
            frame.moveTo(terminalRow(row), ScreenModel::columns + 1);
            frame.eraseToEndOfLine();
        }
    }
    if (sent_.size().rows > ScreenModel::rows) {
        frame.moveTo(terminalRow(ScreenModel::rows + 1), 1);
        frame.eraseBelow();
    }
}

void TerminalRenderer::paintChanges(const ScreenModel& screen, TerminalFrame& frame) {
    sent_.forEachChangedRun(screen, [&](int row, int first, int last) { paintRun(screen, row, first, last, frame); });
}

void TerminalRenderer::paintRun(const ScreenModel& screen, int row, int firstColumn, int lastColumn,
                                TerminalFrame& frame) {
    goTo(frame, row, firstColumn);
    paintCells(screen, row, firstColumn, lastColumn, frame);
}

void TerminalRenderer::paintCells(const ScreenModel& screen, int row, int firstColumn, int lastColumn,
                                  TerminalFrame& frame) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const ScreenModel::Cell& cell = screen.cell(row, column);
        frame.paint(cell.character);
        sent_.cell(row, column) = cell;
    }
}
