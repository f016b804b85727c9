#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Code page 866, the character set of every text of the program, and the
// way its characters look in UTF-8. Bytes below 32 and 127 show the PC
// font's graphics, as the text screen would.
namespace CodePage866 {

inline constexpr std::array<std::string_view, 256> utf8 = {
    " ", "☺", "☻", "♥", "♦",  "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪",      "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
    "▬", "↨", "↑", "↓", "→",  "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#",      "$", "%", "&", "'", "(", ")", "*", "+",
    ",", "-", ".", "/", "0",  "1", "2", "3", "4", "5", "6", "7", "8",  "9",      ":", ";", "<", "=", ">", "?", "@", "A",
    "B", "C", "D", "E", "F",  "G", "H", "I", "J", "K", "L", "M", "N",  "O",      "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_", "`", "a", "b", "c", "d",  "e",      "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z",  "{",      "|", "}", "~", "⌂", "А", "Б", "В", "Г",
    "Д", "Е", "Ж", "З", "И",  "Й", "К", "Л", "М", "Н", "О", "П", "Р",  "С",      "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ",
    "Ъ", "Ы", "Ь", "Э", "Ю",  "Я", "а", "б", "в", "г", "д", "е", "ж",  "з",      "и", "й", "к", "л", "м", "н", "о", "п",
    "░", "▒", "▓", "│", "┤",  "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜",      "╛", "┐", "└", "┴", "┬", "├", "─", "┼",
    "╞", "╟", "╚", "╔", "╩",  "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥",  "╙",      "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█",
    "▄", "▌", "▐", "▀", "р",  "с", "т", "у", "ф", "х", "ц", "ч", "ш",  "щ",      "ъ", "ы", "ь", "э", "ю", "я", "Ё", "ё",
    "Є", "є", "Ї", "ї", "Ў",  "ў", "°", "∙", "·", "√", "№", "¤", "■",  "\u00a0",
};

// The same characters as UTF-16 code units, for a console that takes its
// text that way; every one of them lies in the basic multilingual plane.
inline constexpr std::array<char16_t, 256> utf16 = [] {
    std::array<char16_t, 256> units{};
    for (std::size_t code = 0; code < units.size(); ++code) {
        const std::string_view glyph = utf8[code];
        const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(glyph[at])); };
        unsigned point = 0;
        if (glyph.size() == 1) {
            point = byte(0);
        } else if (glyph.size() == 2) {
            point = ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
        } else {
            point = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        }
        units[code] = static_cast<char16_t>(point);
    }
    return units;
}();

// A text written in the source as UTF-8, turned into code page 866 bytes at
// compile time. A character outside the code page stops the compilation.
template <std::size_t Size>
struct Literal {
    char bytes[Size]{};
    std::size_t length = 0;

    consteval Literal(const char (&source)[Size]) {
        std::size_t at = 0;
        while (at + 1 < Size) {
            bool matched = false;
            for (int code = 32; code < 256 && !matched; ++code) {
                const std::string_view glyph = utf8[static_cast<std::size_t>(code)];
                if (code == 255) continue;  // the no-break space is never written on purpose
                if (std::string_view(source + at, Size - 1 - at).starts_with(glyph)) {
                    bytes[length++] = static_cast<char>(code);
                    at += glyph.size();
                    matched = true;
                }
            }
            if (!matched) throw "character outside code page 866";
        }
    }
    constexpr std::string_view view() const { return {bytes, length}; }
};

}  // namespace CodePage866

// "…"_cp866: a code page 866 text from a UTF-8 literal. Bind it to a
// constexpr string_view before making a string of it: clang 14 crashes on
// a string constructed from the literal directly.
template <CodePage866::Literal literal>
constexpr std::string_view operator""_cp866() {
    return literal.view();
}
