#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// UTF-8, the encoding of file names and of the messages, as Unicode
// defines its well-formed byte sequences.
namespace Utf8 {

struct Character {
    char32_t code;
    std::size_t length;  // in bytes, 1 to 4
};

// The character that the bytes at the start of `text` (not empty) form, or
// nothing when they form none: a continuation byte, an overlong form, a
// surrogate half, a code beyond U+10FFFF or a character cut short.
std::optional<Character> first(std::string_view text);

}  // namespace Utf8
