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
    if (clock_.now() - lastSend_ < updateInterval) {
        holdBack(true);
        callsUntilClockRead_ = 0;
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
    // draws nothing of its own) is repainted at once.
    if (repaintCue_.repaintPending()) {
        send(screen, false);
        return;
    }
    if (--callsUntilClockRead_ > 0) return;
    callsUntilClockRead_ = callsPerClockRead;
    if (clock_.now() - lastSend_ >= updateInterval) send(screen, false);
}

void TerminalRenderer::send(ScreenModel& screen, bool showCursor) {
    // Taken on every frame, so that a request made before the first frame
    // does not cause a second whole repaint.
    const bool repaintAsked = repaintCue_.takeRepaintRequest();
    const bool first = !painted_;
    const bool whole = first || repaintAsked;
    if (whole) sent_.resize(sizeSource_.size());

    TerminalFrame cells(*glyphs_);
    if (whole) {
        paintWhole(screen, cells);
    } else {
        paintChanges(screen, cells);
    }
    screen.clearDamage();
    holdBack(false);

    const Position cursor = sent_.clippedCursor(screen);
    TerminalFrame frame;
    if (!cells.empty()) {
        if (cursorShown_) frame.append(EscapeSequences::hideCursor);
        frame.append(EscapeSequences::autowrapOff);
        // Also before a repaint: a terminal that grew pulls lines back from
        // its scrollback, and after a stop the shell wrote its own; they go
        // back into the scrollback rather than under the screen.
        if (whole && keepHistory_) scrollIntoHistory(frame);
        frame.append(cells.bytes());
        // Between frames the terminal is left in a state a shell can live
        // with, in case the program is killed before it can hand it back.
        frame.append(EscapeSequences::resetAttributes);
        frame.append(EscapeSequences::autowrapOn);
        cursorShown_ = false;
    }
    if (showCursor) {
        // A hidden cursor stands wherever the last cell painted left it.
        if (!cursorShown_ || cursor != cursor_) frame.moveTo(cursor.row, cursor.column);
        if (!cursorShown_) frame.append(EscapeSequences::showCursor);
        cursorShown_ = true;
    } else if (cursorShown_) {
        frame.append(EscapeSequences::hideCursor);
        cursorShown_ = false;
    }
    cursor_ = cursor;
    painted_ = true;

    if (!frame.empty()) {
        output_.write(frame.bytes());
        lastSend_ = clock_.now();
    }
}

void TerminalRenderer::handBack(PromptPlace place) {
    if (!painted_) return;
    TerminalFrame frame;
    frame.append(EscapeSequences::resetAttributes);
    frame.append(EscapeSequences::autowrapOn);
    // Below everything the screen shows, so that the shell goes on on blank
    // lines and no message or hint the operator may still read is covered.
    const int lowest = lowestShownRow();
    const bool onCursorRow = place == PromptPlace::CursorRow && cursor_.row > lowest;
    frame.moveTo(onCursorRow ? cursor_.row : std::max(lowest, 1), 1);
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

void TerminalRenderer::scrollIntoHistory(TerminalFrame& frame) const {
    // Each line feed on the bottom row scrolls one line off the top.
    frame.moveTo(std::max(sent_.size().rows, 1), 1);
    for (int line = 0; line < sent_.size().rows; ++line) frame.append(EscapeSequences::lineFeed);
}

void TerminalRenderer::paintWhole(const ScreenModel& screen, TerminalFrame& frame) {
    for (int row = 1; row <= sent_.visibleRows(); ++row) {
        paintRun(screen, row, 1, sent_.visibleColumns(), frame);
        if (sent_.size().columns > ScreenModel::columns) {
            frame.moveTo(row, ScreenModel::columns + 1);
            frame.eraseToEndOfLine();
        }
    }
    if (sent_.size().rows > ScreenModel::rows) {
        frame.moveTo(ScreenModel::rows + 1, 1);
        frame.eraseBelow();
    }
}

void TerminalRenderer::paintChanges(const ScreenModel& screen, TerminalFrame& frame) {
    sent_.forEachChangedRun(screen, [&](int row, int first, int last) { paintRun(screen, row, first, last, frame); });
}

void TerminalRenderer::paintRun(const ScreenModel& screen, int row, int firstColumn, int lastColumn,
                                TerminalFrame& frame) {
    frame.moveTo(row, firstColumn);
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const ScreenModel::Cell& cell = screen.cell(row, column);
        frame.paint(cell.character);
        sent_.cell(row, column) = cell;
    }
}
