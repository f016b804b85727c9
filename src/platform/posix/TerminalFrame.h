#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/CodePage866.h"

// The bytes of one update of the terminal, built up cell run by cell run so
// that they can go out in a single write. Positions are 1-based.
class TerminalFrame {
public:
    using Glyphs = std::array<std::string_view, 256>;

    // glyphs: the bytes that show each character on the terminal; coloured:
    // whether cells are painted light grey on black, or else in the
    // terminal's own colours.
    explicit TerminalFrame(const Glyphs& glyphs = CodePage866::utf8, bool coloured = true)
        : glyphs_(glyphs), coloured_(coloured) {}

    bool empty() const { return bytes_.empty(); }
    const std::string& bytes() const { return bytes_; }

    void append(std::string_view sequence) { bytes_.append(sequence); }
    void moveTo(int row, int column);
    // Moves relative to where the terminal's cursor stands, for a frame
    // that does not know which terminal row that is: up or down by `rows`
    // (none for 0 or fewer; the terminal stops at its top and bottom row,
    // and scrolls for neither), and to `column` of the same row.
    void moveUp(int rows);
    void moveDown(int rows);
    void moveToColumn(int column);
    // One screen cell: a code page 866 character, shown by its glyph light
    // grey on black (or in the terminal's own colours).
    void paint(std::uint8_t character);
    // Blanks the terminal right of the cursor, or from the cursor down, in
    // the terminal's own colours: for the part of a large terminal that lies
    // outside the screen.
    void eraseToEndOfLine();
    void eraseBelow();

private:
    void useDefaultColours();

    const Glyphs& glyphs_;
    bool coloured_;
    std::string bytes_;
    enum class Colours { Unknown, Screen, TerminalDefault };
    Colours colours_ = Colours::Unknown;
};
