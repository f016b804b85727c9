#include "report/SourceQuote.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::size_t tabStop = 8;
// The margin holds the line number in at least this many columns.
constexpr std::size_t marginDigits = 5;

constexpr std::string_view hexDigits = "0123456789abcdef";
constexpr std::string_view upperHexDigits = "0123456789ABCDEF";

// How one byte of the line is shown, starting at display column `at` (from 0).
std::string shownByte(unsigned char byte, std::size_t at, const Escaping::NameCharacters& characters) {
    if (byte == '\t') return std::string(tabStop - at % tabStop, ' ');
    if (byte < 0x20 || byte == 0x7F) {
        return std::string("<U+00") + upperHexDigits[byte >> 4U] + upperHexDigits[byte & 0xFU] + ">";
    }
    if (byte < 0x80) return std::string(1, static_cast<char>(byte));
    if (std::optional<std::string> character = Escaping::programCharacter(byte, characters)) return *character;
    return std::string("<") + hexDigits[byte >> 4U] + hexDigits[byte & 0xFU] + ">";
}

// The columns a shown byte takes: every character of code page 866 takes one.
std::size_t widthOf(unsigned char byte, std::string_view shown) {
    return byte < 0x80 || shown.front() == '<' ? shown.size() : 1;
}

}  // namespace

std::string SourceQuote::inColour(std::string_view text, std::string_view colour) {
    if (colour.empty() || text.empty()) return std::string(text);
    return "\033[" + std::string(colour) + "m\033[K" + std::string(text) + "\033[m\033[K";
}

std::string SourceQuote::lines(std::uint64_t number, std::string_view line, std::size_t column, std::size_t length,
                               const Escaping::NameCharacters& characters, std::string_view colour) {
    const std::size_t kept = line.find_last_not_of(" \t");
    line = kept == std::string_view::npos ? std::string_view{} : line.substr(0, kept + 1);
    const std::size_t first = std::max<std::size_t>(column, 1) - 1;  // 0-based
    const std::size_t end = first + std::max<std::size_t>(length, 1);
    // The shown line in three parts, before, in and after the flagged
    // text, and the display columns before it and in it.
    std::string parts[3];
    std::size_t before = 0;
    std::size_t flagged = 0;
    std::size_t at = 0;
    for (std::size_t index = 0; index < line.size(); ++index) {
        const auto byte = static_cast<unsigned char>(line[index]);
        const std::string shown = shownByte(byte, at, characters);
        const std::size_t width = widthOf(byte, shown);
        const int part = index < first ? 0 : index < end ? 1 : 2;
        parts[part] += shown;
        if (part == 0) before += width;
        if (part == 1) flagged += width;
        at += width;
    }
    // A place beyond the line's end stands in the blanks after it.
    if (first > line.size()) before += first - line.size();
    const std::size_t caretWidth = std::max<std::size_t>(flagged, 1);

    const std::string digits = std::to_string(number);
    const std::size_t margin = std::max(digits.size(), marginDigits);
    std::string lines(margin - digits.size(), ' ');
    lines += digits + " | " + parts[0] + inColour(parts[1], colour) + parts[2] + "\n";
    lines += std::string(margin + 1, ' ') + "| " + std::string(before, ' ') +
             inColour("^" + std::string(caretWidth - 1, '~'), colour) + "\n";
    return lines;
}
