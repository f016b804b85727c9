#include "platform/windows/ConsoleRenderer.h"

#include <algorithm>

#include "core/CodePage866.h"

namespace {

bool rowIsBlank(const ScreenModel& screen, int row) {
    for (int column = 1; column <= ScreenModel::columns; ++column) {
        if (screen.cell(row, column).character != ' ') return false;
    }
    return true;
}

}  // namespace

void ConsoleRenderer::refresh(ScreenModel& screen) {
    send(screen, true);
}

void ConsoleRenderer::send(ScreenModel& screen, bool showCursor) {
    // Hidden before the cells are painted, so that it never shows among them.
    if (!showCursor && cursorShown_) cells_.showCursor(false);
    // The console sends no reliable word of a resize (wine sends none at
    // all), so the size is looked at on every frame.
    const TerminalSize size = cells_.size();
    const bool whole = !painted_ || size != sent_.size();
    sent_.resize(size);

    bool wrote = false;
    if (whole) {
        // What the console showed before, and after a resize whatever came
        // back from the history, goes up into the history rather than under
        // the screen, as on a terminal.
        if (size.rows > 0) cells_.scrollIntoHistory();
        paintWhole(screen);
        wrote = true;
    } else if (screen.anyDamage()) {
        paintChanges(screen);
        wrote = true;
    }
    screen.clearDamage();

    const Position cursor = sent_.clippedCursor(screen);
    if (whole || cursor != sentCursor_) cells_.placeCursor(cursor.row, cursor.column);
    sentCursor_ = cursor;
    if (showCursor && !cursorShown_) cells_.showCursor(true);
    cursorShown_ = showCursor;
    painted_ = true;
    holdBack(false);
    if (wrote) lastSend_ = clock_.now();
}

void ConsoleRenderer::refreshSoon(ScreenModel& screen) {
    // The first frame, and the first after a key wait, go out at once: the
    // cursor shown for the reply is hidden as soon as the work begins.
    if (!painted_ || cursorShown_) {
        send(screen, false);
        return;
    }
    // Nothing changed: not even the clock needs to be read, so that the
    // redraws of an unchanged progress line cost nearly nothing.
    if (!screen.anyDamage()) return;
    // A redraw that changed nothing since a frame was held back (the same
    // progress line, block after block) reads the clock as seldom as
    // sendHeldBack does: they share its count.
    const bool changedSinceHeld = !holdingBack() || screen.changes() != changesHeldBack_;
    if (!changedSinceHeld && --callsUntilClockRead_ > 0) return;
    if (clock_.now() - lastSend_ < updateInterval) {
        // Sent from sendHeldBack once the interval has passed, even when no
        // further redraw comes for a long time; a change held back is
        // looked at again on the next call.
        callsUntilClockRead_ = changedSinceHeld ? 0 : callsPerClockRead;
        changesHeldBack_ = screen.changes();
        holdBack(true);
        return;
    }
    send(screen, false);
}

void ConsoleRenderer::sendHeldBackIfDue(ScreenModel& screen) {
    if (--callsUntilClockRead_ > 0) return;
    callsUntilClockRead_ = callsPerClockRead;
    if (clock_.now() - lastSend_ >= updateInterval) send(screen, false);
}

void ConsoleRenderer::handBack(const ScreenModel& screen, PromptPlace place) {
    if (!painted_) return;
    int lowest = ScreenModel::rows;
    while (lowest > 0 && rowIsBlank(screen, lowest)) --lowest;
    const bool onCursorRow = place == PromptPlace::CursorRow && screen.cursorRow() > lowest;
    cells_.startFreshLine(onCursorRow ? screen.cursorRow() : lowest + 1);
    if (!cursorShown_) cells_.showCursor(true);
    cursorShown_ = true;
}

void ConsoleRenderer::paintWhole(const ScreenModel& screen) {
    for (int row = 1; row <= sent_.visibleRows(); ++row) {
        paintRun(screen, row, 1, sent_.visibleColumns());
        if (sent_.size().columns > ScreenModel::columns) {
            cells_.write(row, ScreenModel::columns + 1,
                         std::u16string(static_cast<std::size_t>(sent_.size().columns - ScreenModel::columns), u' '));
        }
    }
    const std::u16string blankRow(static_cast<std::size_t>(std::max(sent_.size().columns, 0)), u' ');
    for (int row = ScreenModel::rows + 1; row <= sent_.size().rows; ++row) cells_.write(row, 1, blankRow);
}

void ConsoleRenderer::paintChanges(const ScreenModel& screen) {
    sent_.forEachChangedRun(screen, [&](int row, int first, int last) { paintRun(screen, row, first, last); });
}

void ConsoleRenderer::paintRun(const ScreenModel& screen, int row, int firstColumn, int lastColumn) {
    if (lastColumn < firstColumn) return;
    run_.clear();
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const ScreenModel::Cell& cell = screen.cell(row, column);
        run_.push_back(CodePage866::utf16[cell.character]);
        sent_.cell(row, column) = cell;
    }
    cells_.write(row, firstColumn, run_);
}
