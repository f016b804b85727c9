#pragma once

#include <string_view>

// The terminal control sequences the program sends, by what they do.
namespace EscapeSequences {

inline constexpr std::string_view hideCursor = "\x1b[?25l";
inline constexpr std::string_view showCursor = "\x1b[?25h";
inline constexpr std::string_view autowrapOff = "\x1b[?7l";
inline constexpr std::string_view autowrapOn = "\x1b[?7h";
// Light grey on black, the colour of every cell of the screen.
inline constexpr std::string_view lightGreyOnBlack = "\x1b[0;37;40m";
inline constexpr std::string_view resetAttributes = "\x1b[0m";
inline constexpr std::string_view eraseToEndOfLine = "\x1b[K";
inline constexpr std::string_view eraseBelow = "\x1b[J";
// The terminal answers ESC [ row ; column R.
inline constexpr std::string_view askCursorPosition = "\x1b[6n";
inline constexpr std::string_view lineFeed = "\n";
inline constexpr std::string_view carriageReturn = "\r";
inline constexpr std::string_view lineEnd = "\r\n";
inline constexpr std::string_view bell = "\a";
// What a shell expects to find when it gets the terminal back.
inline constexpr std::string_view handBack = "\x1b[0m\x1b[?7h\x1b[?25h";

}  // namespace EscapeSequences
