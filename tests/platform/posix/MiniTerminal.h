#pragma once

#include <string>
#include <string_view>
#include <vector>

// A small terminal for checking what the renderer sends. It knows the few
// sequences the renderer may use (cursor position, cursor up, down and forward,
// attributes, erase to end of line and below, cursor visibility, autowrap,
// line feed and carriage return) and records anything else as unexpected.
// With autowrap on it wraps at once after the last column and scrolls at the
// bottom, the least forgiving way a terminal may behave; a line feed on the
// bottom row scrolls too. The lines scrolled off the top are kept, as a
// terminal's scrollback. As tmux does, an erase below from the top-left
// corner first scrolls every row that shows anything into the scrollback,
// and a resize moves lines between the scrollback and the rows: a terminal
// made lower drops the rows below the cursor, then pushes rows from the top
// into the scrollback; one made higher pulls lines back from the scrollback
// above its rows, the cursor moving with the line it stands on.
class MiniTerminal {
public:
    struct Cell {
        std::string glyph = " ";
        std::string attributes;  // the SGR parameters it was painted with; "" is the terminal's default
    };

    MiniTerminal(int rows, int columns, std::string_view fill = " ");

    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool autowrap() const { return autowrap_; }
    // The lines the terminal scrolled into its scrollback for what it was
    // sent (a resize's own moves not counted).
    int scrolls() const { return scrolls_; }
    const std::vector<std::string>& scrollback() const { return scrollback_; }
    // The glyphs of a whole row.
    std::string rowText(int row) const;
    const std::vector<std::string>& unexpected() const { return unexpected_; }

private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column - 1);
    }
    std::size_t controlSequence(std::string_view bytes, std::size_t at);
    void perform(std::string_view parameters, char final);
    void print(std::string glyph);
    void erase(int row, int fromColumn);
    void lineFeed();
    // The top row into the scrollback, the rows below it up by one.
    void scrollUp();

    int rows_;
    int columns_;
    std::vector<Cell> cells_;
    int row_ = 1;
    int column_ = 1;
    std::string attributes_;
    bool cursorVisible_ = true;
    bool autowrap_ = true;
    int scrolls_ = 0;
    std::vector<std::string> scrollback_;
    std::vector<std::vector<Cell>> scrolledCells_;  // the scrollback's lines cell by cell
    std::vector<std::string> unexpected_;
};
