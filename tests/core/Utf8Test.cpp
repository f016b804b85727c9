/*
 * Runs a table of byte strings through Utf8::first and checks whether a character is found at the
 * start and, if so, its code point and its length in bytes.
 */
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace std::string_view_literals;

namespace {

TEST(Utf8, ReadsTheWellFormedCharacterAtTheStart) {
    // The sv suffix keeps the length of each literal, so "\0"sv is one NUL byte and not an empty
    // text. Bytes after the first character must not count: d0 b4 d0 b5 gives U+0434 with length
    // 2, not 4.
    const struct {
        std::string_view text;
        char32_t code;
        std::size_t length;  // 0: no character
    } cases[] = {
        {"A.iso"sv, U'A', 1},
        {"\0"sv, 0, 1},
        {"\xd0\xb4\xd0\xb5"sv, U'\u0434', 2},
        {"\xc2\x80"sv, U'\u0080', 2},
        {"\xe2\x82\xac"sv, U'\u20ac', 3},
        {"\xed\x9f\xbf"sv, U'\ud7ff', 3},
        {"\xf0\x9f\x94\xa7"sv, U'\U0001f527', 4},
        {"\xf4\x8f\xbf\xbf"sv, U'\U0010ffff', 4},
        {"\x80"sv, 0, 0},
        {"\xc1\xbf"sv, 0, 0},          // overlong
        {"\xe0\x9f\xbf"sv, 0, 0},      // overlong
        {"\xed\xa0\x80"sv, 0, 0},      // a surrogate half
        {"\xf0\x8f\xbf\xbf"sv, 0, 0},  // overlong
        {"\xf4\x90\x80\x80"sv, 0, 0},  // beyond U+10FFFF
        {"\xf5\x80\x80\x80"sv, 0, 0},
        {"\xe2\x82"sv, 0, 0},  // cut short
        {"\xe2\x82."sv, 0, 0},
        {"\xd0\xd0\xb4"sv, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<Utf8::Character> character = Utf8::first(c.text);
        // The streamed pointer difference is the row's index from 0, which identifies the failing
        // case. A mismatch here ends the test, so later rows go unchecked.
        ASSERT_EQ(character.has_value(), c.length > 0) << &c - cases;
        if (character) {
            EXPECT_EQ(character->code, c.code) << &c - cases;
            EXPECT_EQ(character->length, c.length) << &c - cases;
        }
    }
}

}  // namespace
