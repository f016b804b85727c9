/*
 * Turns a stream of terminal output into a grid of cells that a test can inspect. feed() splits
 * the bytes into glyphs, line controls and ESC [ sequences; controlSequence() finds where a
 * sequence ends and perform() carries it out. Rows and columns count from 1, while cells_ is one
 * vector, row after row, whose length must stay rows times columns for index() to hold. The
 * scrollback is kept twice, as text and as cells, and both lists grow and shrink together.
 */
#include "platform/posix/MiniTerminal.h"

#include <algorithm>

MiniTerminal::MiniTerminal(int rows, int columns, std::string_view fill)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), Cell{std::string(fill), ""}) {}

void MiniTerminal::feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // A sequence must lie whole within one call, since no partial state is carried to the
        // next. An ESC without "[" falls through to the control bytes and is recorded as
        // unexpected.
        if (lead == 0x1b && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            at = controlSequence(bytes, at + 2);
        } else if (lead == '\n') {
            lineFeed();
            ++at;
        } else if (lead == '\r') {
            column_ = 1;
            ++at;
        } else if (lead < 0x20 || lead == 0x7f) {
            unexpected_.push_back("control byte " + std::to_string(lead));
            ++at;
        } else {
            // The lead byte gives the length in UTF-8: 0xe2 is below 0xf0, so three bytes form one
            // glyph. A glyph takes one column whatever its width.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
            print(std::string(bytes.substr(at, length)));
            at += length;
        }
    }
}

std::size_t MiniTerminal::controlSequence(std::string_view bytes, std::size_t at) {
    const std::size_t start = at;
    while (at < bytes.size() && (bytes[at] < 0x40 || bytes[at] > 0x7e)) ++at;
    if (at == bytes.size()) {
        unexpected_.push_back("unfinished sequence");
        return at;
    }
    // For "12;40H" the parameters are "12;40" and the final byte is H.
    perform(bytes.substr(start, at - start), bytes[at]);
    return at + 1;
}

void MiniTerminal::perform(std::string_view parameters, char final) {
    const std::string sequence = std::string(parameters) + final;
    // Called only in the branches for A, B and C, because std::stoi throws on parameters such as
    // "?25".
    const auto count = [&parameters] { return parameters.empty() ? 1 : std::stoi(std::string(parameters)); };
    if (final == 'A') {
        row_ = std::max(row_ - count(), 1);
    } else if (final == 'B') {
        row_ = std::min(row_ + count(), rows_);
    } else if (final == 'C') {
        column_ = std::min(column_ + count(), columns_);
    } else if (final == 'H') {
        // A missing part counts as 1: "H" goes to 1;1, "5H" to row 5, column 1, and ";7H" to row
        // 1, column 7.
        const std::size_t semicolon = parameters.find(';');
        const std::string rowText(parameters.substr(0, semicolon));
        const std::string columnText(semicolon == std::string_view::npos ? "" : parameters.substr(semicolon + 1));
        row_ = std::clamp(rowText.empty() ? 1 : std::stoi(rowText), 1, rows_);
        column_ = std::clamp(columnText.empty() ? 1 : std::stoi(columnText), 1, columns_);
    } else if (final == 'm') {
        // The new parameters replace the old ones and are not added to them: "1" followed by "31"
        // leaves "31".
        attributes_ = parameters == "0" ? "" : std::string(parameters);
    } else if (sequence == "K") {
        // The comparison is with the whole sequence, so a form with a parameter, such as "2K",
        // ends up as unexpected.
        erase(row_, column_);
    } else if (sequence == "J") {
        if (row_ == 1 && column_ == 1) {
            // Finds the lowest row with something other than blanks. With text in rows 1 and 3,
            // three rows are scrolled, the blank one between them included.
            int lowest = rows_;
            while (lowest > 0 && rowText(lowest).find_first_not_of(' ') == std::string::npos) --lowest;
            for (int row = 1; row <= lowest; ++row, ++scrolls_) scrollUp();
        }
        erase(row_, column_);
        for (int row = row_ + 1; row <= rows_; ++row) erase(row, 1);
    } else if (sequence == "?25l" || sequence == "?25h") {
        cursorVisible_ = final == 'h';
    } else if (sequence == "?7l" || sequence == "?7h") {
        autowrap_ = final == 'h';
    } else {
        unexpected_.push_back("ESC[" + sequence);
    }
}

void MiniTerminal::print(std::string glyph) {
    cells_[index(row_, column_)] = Cell{std::move(glyph), attributes_};
    // With autowrap off the cursor stays in the last column, and the next glyph overwrites this
    // one.
    if (column_ < columns_) {
        ++column_;
    } else if (autowrap_) {
        column_ = 1;
        lineFeed();
    }
}

void MiniTerminal::lineFeed() {
    if (row_ < rows_) {
        ++row_;
        return;
    }
    ++scrolls_;
    scrollUp();
}

void MiniTerminal::scrollUp() {
    // Text and cells are both saved before the row is erased; the resize then adds a blank bottom
    // row, which restores the length of cells_.
    scrollback_.push_back(rowText(1));
    scrolledCells_.emplace_back(cells_.begin(), cells_.begin() + columns_);
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(cells_.size() + static_cast<std::size_t>(columns_));
}

void MiniTerminal::resize(int rows, int columns) {
    // The grid is cut into lines while columns_ still holds the old width, which index() depends
    // on.
    std::vector<std::vector<Cell>> lines;
    for (int row = 1; row <= rows_; ++row) {
        lines.emplace_back(cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1)),
                           cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1)) + columns_);
    }
    if (rows < rows_) {
        // From 24 rows to 10 with the cursor in row 12, the 12 rows below it are dropped and 24 -
        // 12 - 10 = 2 are pushed off the top, so the cursor lands in row 10.
        const int dropped = std::min(rows_ - rows, rows_ - row_);
        lines.resize(lines.size() - static_cast<std::size_t>(dropped));
        const int pushed = rows_ - dropped - rows;
        for (int line = 0; line < pushed; ++line) {
            std::string text;
            for (const Cell& cell : lines.front()) text += cell.glyph;
            scrollback_.push_back(std::move(text));
            scrolledCells_.push_back(std::move(lines.front()));
            lines.erase(lines.begin());
        }
        row_ -= pushed;
    } else {
        // From 10 rows to 15 with two lines in the scrollback, both return above and the cursor
        // moves down by two; the resize of lines adds the three missing rows as blanks. An
        // unchanged height pulls nothing.
        const int pulled = std::min(rows - rows_, static_cast<int>(scrolledCells_.size()));
        for (int line = 0; line < pulled; ++line) {
            // Taking the newest line first and putting each in front restores their order.
            lines.insert(lines.begin(), std::move(scrolledCells_.back()));
            scrolledCells_.pop_back();
            scrollback_.pop_back();
        }
        row_ += pulled;
        lines.resize(static_cast<std::size_t>(rows));
    }
    rows_ = rows;
    columns_ = columns;
    cells_.clear();
    for (auto& line : lines) {
        // Lines pulled back may still have an earlier width; here each is cut or padded to the new
        // one.
        line.resize(static_cast<std::size_t>(columns));
        cells_.insert(cells_.end(), line.begin(), line.end());
    }
    column_ = std::min(column_, columns_);
}

std::string MiniTerminal::rowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += cell(row, column).glyph;
    return text;
}

void MiniTerminal::erase(int row, int fromColumn) {
    // Erased cells take the current attributes, so an erase under a coloured background leaves
    // that colour behind.
    for (int column = fromColumn; column <= columns_; ++column) cells_[index(row, column)] = Cell{" ", attributes_};
}
