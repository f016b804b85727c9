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
    if (whole) placeScreen(first, frame);

    if (tooSmall_) {
        if (whole) showTooSmallNotice(frame);
        screen.clearDamage();
        holdBack(false);
        painted_ = true;
        if (!frame.empty()) {
            if (pacer_ != nullptr) frame.append(pacer_->closeFrame(frame.bytes().size()));
            output_.write(frame.bytes());
        }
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
        if (pacer_ != nullptr) frame.append(pacer_->closeFrame(frame.bytes().size()));
        output_.write(frame.bytes());
        lastSend_ = clock_.now();
    }
}

void TerminalRenderer::moveTo(TerminalFrame& frame, Position position) {
    frame.moveTo(terminalRow(position.row), position.column);
    cursor_ = position;
    cursorKnown_ = true;
}

void TerminalRenderer::placeScreen(bool first, TerminalFrame& frame) {
    window_ = sizeSource_.size();
    if (first) {
        origin_ = 1;
    } else {
        findTheScreenAgain();
    }
    tooSmall_ = window_.rows < ScreenModel::rows || window_.columns < ScreenModel::columns;
    if (tooSmall_) return;
    if (first) {
        sent_.resize(window_);
        // What the terminal showed goes into its scrollback, so that the
        // screen is drawn on blank lines and nothing the user had is lost.
        if (keepHistory_) scrollIntoHistory(frame, window_.rows);
        return;
    }
    // Rows of the screen lost above the terminal's top are painted from
    // the top again; a screen that no longer fits below its first row
    // takes the room from the rows above it, which go back into the
    // scrollback they came from.
    origin_ = std::max(origin_, 1);
    const int overflow = origin_ + ScreenModel::rows - 1 - window_.rows;
    if (overflow > 0) {
        scrollIntoHistory(frame, overflow);
        origin_ -= overflow;
    }
    sent_.resize({window_.rows - origin_ + 1, window_.columns});
}

void TerminalRenderer::findTheScreenAgain() {
    // A continue finds the terminal as the shell left it: the screen is
    // painted where it stood. A resize may have moved it: the cursor, left
    // where the model had it, tells by how much. A resize that comes while
    // the answer is awaited is measured again.
    if (repaintCue_.takeContinued()) return;
    if (cursorReport_ == nullptr || !cursorKnown_) return;
    for (int look = 0; look < 3; ++look) {
        const auto answer = cursorReport_->ask();
        if (!answer) return;
        window_ = sizeSource_.size();
        const int cursorRow = tooSmall_ ? 1 : cursor_.row;
        origin_ = answer->row - cursorRow + 1;
        if (!repaintCue_.takeRepaintRequest()) return;
        if (repaintCue_.takeContinued()) return;
    }
}

void TerminalRenderer::showTooSmallNotice(TerminalFrame& frame) {
    origin_ = std::max(origin_, 1);
    std::string notice = "The window is " + std::to_string(window_.columns) + "x" + std::to_string(window_.rows) +
                         "; the screen needs 80x25. Make it larger.";
    notice.resize(std::min(notice.size(), static_cast<std::size_t>(std::max(window_.columns - 1, 0))));
    if (cursorShown_) frame.append(EscapeSequences::hideCursor);
    frame.moveTo(origin_, 1);
    frame.append(EscapeSequences::resetAttributes);
    frame.append(EscapeSequences::eraseBelow);
    frame.append(notice);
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
    frame.moveTo(terminalRow(onCursorRow ? cursor_.row : std::max(lowest, 1)), 1);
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
    frame.moveTo(terminalRow(row), firstColumn);
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const ScreenModel::Cell& cell = screen.cell(row, column);
        frame.paint(cell.character);
        sent_.cell(row, column) = cell;
    }
}
