/*
 * Changes the cells of the text screen and records, for the display, which rows changed. Blanking
 * and scrolling also write through the single-character put, so a row is marked damaged and the
 * change counter moves only when a cell really differs. Moving the cursor marks no row and counts
 * as no change.
 */
#include "frontends/dialogue/ScreenModel.h"

void ScreenModel::put(int row, int column, std::uint8_t character) {
    Cell& target = cells_[index(row, column)];
    const Cell written{character, lightGreyOnBlack};
    if (target != written) {
        target = written;
        damaged_.set(static_cast<std::size_t>(row - 1));
        ++changes_;
    }
}

// Cells lie row after row in one array, so text running past column 80 would land in the next row
// without marking it damaged. The counter rises once for the whole text.
void ScreenModel::put(int row, int column, std::string_view characters) {
    // The cells are compared before any is written, without a branch for
    // each: a redraw of an unchanged progress line writes nothing.
    Cell* target = &cells_[index(row, column)];
    unsigned differences = 0;
    for (std::size_t at = 0; at < characters.size(); ++at) {
        differences |= static_cast<unsigned>(target[at].character ^ static_cast<std::uint8_t>(characters[at])) |
                       static_cast<unsigned>(target[at].attribute ^ lightGreyOnBlack);
    }
    if (differences == 0) return;
    for (std::size_t at = 0; at < characters.size(); ++at) {
        target[at] = {static_cast<std::uint8_t>(characters[at]), lightGreyOnBlack};
    }
    damaged_.set(static_cast<std::size_t>(row - 1));
    ++changes_;
}

void ScreenModel::placeCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

void ScreenModel::blankAll() {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) put(row, column, ' ');
    }
}

// Goes from the top down so that each row is read before it is overwritten: for rows 2 to 4, row 2
// takes 3, row 3 takes 4, then row 4 is blanked.
void ScreenModel::scrollUp(int first, int last) {
    for (int row = first; row < last; ++row) {
        for (int column = 1; column <= columns; ++column) {
            put(row, column, cell(row + 1, column).character);
        }
    }
    for (int column = 1; column <= columns; ++column) put(last, column, ' ');
}

std::string ScreenModel::rowText(int row, int fromColumn, int toColumn) const {
    std::string text;
    for (int column = fromColumn; column <= toColumn; ++column) {
        text.push_back(static_cast<char>(cell(row, column).character));
    }
    return text;
}
