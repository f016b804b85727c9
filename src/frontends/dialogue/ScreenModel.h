#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The PC text screen the program owns: 25 rows by 80 columns of cells, each
// a code page 866 character and its attribute, and a cursor. Rows and
// columns count from 1. The model records which rows changed since the
// display last took them, so that a display can send only those.
class ScreenModel {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    static constexpr std::uint8_t lightGreyOnBlack = 7;

    struct Cell {
        std::uint8_t character = ' ';
        std::uint8_t attribute = lightGreyOnBlack;
        bool operator==(const Cell&) const = default;
    };

    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    void put(int row, int column, std::uint8_t character);
    // Writes the characters into one row from the column on; they must fit.
    void put(int row, int column, std::string_view characters);

    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    void placeCursor(int row, int column);

    void blankAll();
    // Rows first..last move up one row; row last becomes blank.
    void scrollUp(int first, int last);

    // The text of a row (or part of it) as code page 866 bytes, for tests.
    std::string rowText(int row, int fromColumn = 1, int toColumn = columns) const;

    bool rowDamaged(int row) const { return damaged_[static_cast<std::size_t>(row - 1)]; }
    bool anyDamage() const { return damaged_.any(); }
    void clearDamage() { damaged_.reset(); }
    // How many writes changed a cell so far: whether the screen changed
    // between two looks, without comparing it.
    std::uint64_t changes() const { return changes_; }

private:
    static std::size_t index(int row, int column) {
        return static_cast<std::size_t>(row - 1) * columns + static_cast<std::size_t>(column - 1);
    }

    std::array<Cell, std::size_t{rows} * columns> cells_{};
    std::bitset<rows> damaged_{};
    std::uint64_t changes_ = 0;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
};
