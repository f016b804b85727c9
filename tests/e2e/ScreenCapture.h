#pragma once

#include <string>
#include <string_view>
#include <vector>

// One look at the 80x25 terminal: the characters of every cell and the
// cursor, with rows and columns counted from 1 as the program counts them.
// Texts go in and come out as UTF-8, but positions count characters.
class ScreenCapture {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    ScreenCapture() = default;
    // The pane's text as tmux prints it (one line per row, trailing blanks
    // left off) and the cursor in tmux's own coordinates, counted from 0.
    ScreenCapture(std::string_view paneText, int cursorY, int cursorX, bool cursorVisible = true);

    // The row's 80 characters, blanks included.
    std::string row(int row) const;
    // The `length` characters from (row, column), or up to the row's end.
    std::string textAt(int row, int column, int length) const;
    // Whether the row shows `text` from `column` on.
    bool shows(int row, int column, std::string_view text) const;
    bool contains(std::string_view text) const;

    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    bool cursorVisible() const { return cursorVisible_; }

    // Every row between bars, and the cursor, for a failure message.
    std::string picture() const;

    // A text made `width` characters long with blanks on the right.
    static std::string padded(std::string_view text, int width = columns);

private:
    std::vector<std::u32string> cells_ = std::vector<std::u32string>(rows, std::u32string(columns, U' '));
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    bool cursorVisible_ = true;
};
