#include "frontends/dialogue/ScreenModel.h"

void ScreenModel::put(int row, int column, std::uint8_t character) {
    Cell& target = cells_[index(row, column)];
    const Cell written{character, lightGreyOnBlack};
    if (target != written) {
        target = written;
        damaged_.set(static_cast<std::size_t>(row - 1));
    }
}

void ScreenModel::put(int row, int column, std::string_view characters) {
    Cell* target = &cells_[index(row, column)];
    bool changed = false;
    for (const char character : characters) {
        const Cell written{static_cast<std::uint8_t>(character), lightGreyOnBlack};
        changed = changed || *target != written;
        *target++ = written;
    }
    if (changed) damaged_.set(static_cast<std::size_t>(row - 1));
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
