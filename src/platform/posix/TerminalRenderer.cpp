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

void TerminalRenderer::sendHeldBackIfDue(ScreenModel& screen) {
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
    if (whole) size_ = sizeSource_.size();

    TerminalFrame cells;
    if (whole) {
        paintWhole(screen, cells);
    } else {
        paintChanges(screen, cells);
    }
    screen.clearDamage();
    holdBack(false);

    const Position cursor = clippedCursor(screen);
    TerminalFrame frame;
    if (!cells.empty()) {
        if (cursorShown_) frame.append(EscapeSequences::hideCursor);
        frame.append(EscapeSequences::autowrapOff);
        if (first && keepHistory_) scrollIntoHistory(frame);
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

void TerminalRenderer::handBack() {
    if (!painted_) return;
    TerminalFrame frame;
    frame.append(EscapeSequences::resetAttributes);
    frame.append(EscapeSequences::autowrapOn);
    frame.moveTo(cursor_.row, cursor_.column);
    frame.append(EscapeSequences::showCursor);
    if (cursor_.column != 1) frame.append(EscapeSequences::lineEnd);
    output_.write(frame.bytes());
    cursorShown_ = true;
}

void TerminalRenderer::scrollIntoHistory(TerminalFrame& frame) const {
    // Each line feed on the bottom row scrolls one line off the top.
    frame.moveTo(std::max(size_.rows, 1), 1);
    for (int line = 0; line < size_.rows; ++line) frame.append(EscapeSequences::lineFeed);
}

void TerminalRenderer::paintWhole(const ScreenModel& screen, TerminalFrame& frame) {
    for (int row = 1; row <= visibleRows(); ++row) {
        paintRun(screen, row, 1, visibleColumns(), frame);
        if (size_.columns > ScreenModel::columns) {
            frame.moveTo(row, ScreenModel::columns + 1);
            frame.eraseToEndOfLine();
        }
    }
    if (size_.rows > ScreenModel::rows) {
        frame.moveTo(ScreenModel::rows + 1, 1);
        frame.eraseBelow();
    }
}

namespace {
constexpr int maxBridgedCells = 4;
}  // namespace

void TerminalRenderer::paintChanges(const ScreenModel& screen, TerminalFrame& frame) {
    for (int row = 1; row <= visibleRows(); ++row) {
        if (!screen.rowDamaged(row)) continue;
        int column = 1;
        while (column <= visibleColumns()) {
            if (screen.cell(row, column) == sent(row, column)) {
                ++column;
                continue;
            }
            const int first = column;
            int last = column;
            // A short stretch of unchanged cells between two changes is sent
            // again rather than jumped over: a cursor move costs more bytes.
            for (; column <= visibleColumns() && column - last <= maxBridgedCells + 1; ++column) {
                if (screen.cell(row, column) != sent(row, column)) last = column;
            }
            paintRun(screen, row, first, last, frame);
            column = last + 1;
        }
    }
}

void TerminalRenderer::paintRun(const ScreenModel& screen, int row, int firstColumn, int lastColumn,
                                TerminalFrame& frame) {
    frame.moveTo(row, firstColumn);
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const ScreenModel::Cell& cell = screen.cell(row, column);
        frame.paint(cell.character);
        sent(row, column) = cell;
    }
}

int TerminalRenderer::visibleRows() const {
    return std::clamp(size_.rows, 0, ScreenModel::rows);
}

int TerminalRenderer::visibleColumns() const {
    return std::clamp(size_.columns, 0, ScreenModel::columns);
}

TerminalRenderer::Position TerminalRenderer::clippedCursor(const ScreenModel& screen) const {
    return {std::clamp(screen.cursorRow(), 1, std::max(visibleRows(), 1)),
            std::clamp(screen.cursorColumn(), 1, std::max(visibleColumns(), 1))};
}

ScreenModel::Cell& TerminalRenderer::sent(int row, int column) {
    return sent_[static_cast<std::size_t>(row - 1) * ScreenModel::columns + static_cast<std::size_t>(column - 1)];
}
