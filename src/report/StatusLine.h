#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// One line of status on a terminal, drawn over itself in place: a carriage
// return, the text, and after a longer text blanks over its end and the
// text again, all in one write, so that it needs no terminal controls. It
// is kept one column short of the terminal's width, read at each drawing
// so that a resized window counts at once: a terminal that wraps in the
// last column would move the cursor to the next row.
class StatusLine {
public:
    // The columns of the terminal the line is drawn on; 0 when unknown.
    using Columns = std::function<std::size_t()>;

    StatusLine(std::function<void(std::string_view)> write, Columns columns)
        : write_(std::move(write)), columns_(std::move(columns)) {}

    // The bytes the line has room for now (no limit when the width is not
    // known). The text is ASCII or a name whose bytes are at least its
    // columns.
    std::size_t room() const;
    // Draws `text`, cut to the room there is.
    void show(std::string text);
    // Takes the line off the screen, if it is on it.
    void clear();

private:
    std::function<void(std::string_view)> write_;
    Columns columns_;
    std::size_t shownWidth_ = 0;  // the bytes of the line on the screen
};
