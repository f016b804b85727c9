/*
 * Turns a pane's UTF-8 text into a grid of code points, one per cell, and answers questions about
 * that grid in UTF-8 again. The constructor decodes and places the lines once; the queries only
 * read the grid. They go through textAt, which checks the position and encodes the slice, so
 * lengths count characters while comparisons are made on bytes.
 */
#include "e2e/ScreenCapture.h"

#include <algorithm>

namespace {

// A byte that is not part of well-formed UTF-8 stands for itself, so that a
// broken sequence shows up in a comparison instead of vanishing.
std::u32string decode(std::string_view text) {
    std::u32string characters;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int extra = lead < 0x80             ? 0
                          : (lead & 0xE0) == 0xC0 ? 1
                          : (lead & 0xF0) == 0xE0 ? 2
                          : (lead & 0xF8) == 0xF0 ? 3
                                                  : -1;
        bool wellFormed = extra >= 0 && at + static_cast<std::size_t>(extra) < text.size();
        // The mask keeps the lead byte's payload: five, four or three bits for one, two or three
        // following bytes. For D0 A4, 0xD0 & 0x1F is 0x10, and the loop makes it 0x10 << 6 | 0x24
        // = 0x424.
        char32_t code = extra <= 0 ? char32_t{lead} : static_cast<char32_t>(lead & (0x3F >> extra));
        for (int i = 1; wellFormed && i <= extra; ++i) {
            const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
            wellFormed = (next & 0xC0) == 0x80;
            code = (code << 6) | static_cast<char32_t>(next & 0x3F);
        }
        if (!wellFormed) {
            characters.push_back(lead);
            // Only the lead is consumed, so the bytes after it are examined afresh and a valid
            // character among them survives.
            ++at;
            continue;
        }
        characters.push_back(code);
        at += static_cast<std::size_t>(extra) + 1;
    }
    return characters;
}

// The code's size picks one to four bytes; U+2591, for example, becomes E2 96 91.
std::string encode(std::u32string_view characters) {
    std::string text;
    for (const char32_t code : characters) {
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (code >> 18)));
            text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

}  // namespace

ScreenCapture::ScreenCapture(std::string_view paneText, int cursorY, int cursorX, bool cursorVisible)
    : cursorRow_(cursorY + 1), cursorColumn_(cursorX + 1), cursorVisible_(cursorVisible) {
    std::size_t row = 0;
    std::size_t start = 0;
    // Without a final newline, start ends at size + 1 and stops the loop. Rows the text doesn't
    // reach keep their initial blanks.
    while (row < cells_.size() && start <= paneText.size()) {
        const std::size_t end = std::min(paneText.find('\n', start), paneText.size());
        const std::u32string line = decode(paneText.substr(start, end - start));
        // Characters past column 80 are dropped; a shorter line leaves the blanks to its right.
        std::copy_n(line.begin(), std::min<std::size_t>(line.size(), columns), cells_[row].begin());
        ++row;
        start = end + 1;
    }
}

std::string ScreenCapture::row(int row) const {
    return textAt(row, 1, columns);
}

std::string ScreenCapture::textAt(int row, int column, int length) const {
    // Only the start must lie on the screen: substr clips the length, so column 79 with length 5
    // yields two characters.
    if (row < 1 || row > rows || column < 1 || column > columns || length < 0) return {};
    const auto& line = cells_[static_cast<std::size_t>(row - 1)];
    return encode(
        std::u32string_view(line).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length)));
}

bool ScreenCapture::shows(int row, int column, std::string_view text) const {
    // Text running past the right edge gets a shorter slice back and so doesn't match.
    const auto length = static_cast<int>(decode(text).size());
    return textAt(row, column, length) == text;
}

bool ScreenCapture::contains(std::string_view text) const {
    // Rows are searched separately, so text wrapped onto the next row isn't found.
    for (int row = 1; row <= rows; ++row)
        if (this->row(row).find(text) != std::string::npos) return true;
    return false;
}

std::string ScreenCapture::picture() const {
    std::string picture;
    for (int row = 1; row <= rows; ++row) picture += "|" + this->row(row) + "|\n";
    return picture + "cursor at row " + std::to_string(cursorRow_) + ", column " + std::to_string(cursorColumn_) +
           (cursorVisible_ ? "" : ", hidden") + "\n";
}

std::string ScreenCapture::padded(std::string_view text, int width) {
    std::u32string characters = decode(text);
    // Longer text is returned uncut.
    if (characters.size() < static_cast<std::size_t>(width)) characters.resize(static_cast<std::size_t>(width), U' ');
    return encode(characters);
}
