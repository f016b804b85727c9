/*
 * Builds one string of escape sequences and glyphs for the caller to write. The colours last set
 * here are remembered, so a run of cells needs at most one colour sequence; sequences passed to
 * append() are not tracked.
 */
#include "platform/posix/TerminalFrame.h"

#include "platform/posix/EscapeSequences.h"

void TerminalFrame::moveTo(int row, int column) {
    bytes_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

void TerminalFrame::moveUp(int rows) {
    // A count of 0 is left out because terminals take it as 1.
    if (rows > 0) bytes_ += "\x1b[" + std::to_string(rows) + 'A';
}

void TerminalFrame::moveDown(int rows) {
    if (rows > 0) bytes_ += "\x1b[" + std::to_string(rows) + 'B';
}

void TerminalFrame::moveToColumn(int column) {
    // A carriage return, then forward: sequences every terminal that
    // places its cursor knows.
    bytes_.append(EscapeSequences::carriageReturn);
    // Column 5 is the return and 4 forward.
    if (column > 1) bytes_ += "\x1b[" + std::to_string(column - 1) + 'C';
}

void TerminalFrame::paint(std::uint8_t character) {
    if (!coloured_) {
        useDefaultColours();
    } else if (colours_ != Colours::Screen) {
        bytes_.append(EscapeSequences::lightGreyOnBlack);
        colours_ = Colours::Screen;
    }
    bytes_.append(glyphs_[character]);
}

void TerminalFrame::eraseToEndOfLine() {
    // Many terminals fill erased cells with the current background.
    useDefaultColours();
    bytes_.append(EscapeSequences::eraseToEndOfLine);
}

void TerminalFrame::eraseBelow() {
    useDefaultColours();
    bytes_.append(EscapeSequences::eraseBelow);
}

void TerminalFrame::useDefaultColours() {
    // Unknown at first, so a new frame's first call sends the reset.
    if (colours_ != Colours::TerminalDefault) {
        bytes_.append(EscapeSequences::resetAttributes);
        colours_ = Colours::TerminalDefault;
    }
}
