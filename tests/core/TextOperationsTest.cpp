/*
 * Checks the text primitives that search, cut, measure, join and fill byte strings. Positions
 * count from 1, and a search that finds nothing gives 0. Cuts that reach past the end of the text
 * are shortened without an error, while a bad start, a negative count or a bad character code
 * raises IllegalArgument, and a joined text that grows too long raises TextTooLong. Many cases
 * hold zero bytes or bytes above 127, because the functions must treat them like any other byte.
 */
#include "core/TextOperations.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/RunError.h"
#include "support/RunErrorNumber.h"

using namespace std::string_view_literals;
using namespace TextPrimitives;

namespace {

struct FindCase {
    int start;
    // The sv literals carry their own length; built from a plain pointer, a view of "A\0B" would
    // end at the zero byte and the case would test "A" alone.
    std::string_view text;
    std::string_view pattern;
    // Counted from the beginning of the text, not from start: searching "ABCABC" for "BC" from 3
    // gives 5.
    int expected;
};

const FindCase findCases[] = {
    {1, ""sv, ""sv, 0},  // an empty text finds nothing, not even ""
    {1, ""sv, "A"sv, 0},
    {1, "ABC"sv, ""sv, 1},  // the empty pattern is found at start
    {3, "ABC"sv, ""sv, 3},
    {4, "ABC"sv, ""sv, 0},  // ... but not beyond the end
    {4, "ABC"sv, "C"sv, 0},
    {1, "ABC"sv, "a"sv, 0},       // case matters
    {1, "ABC"sv, "ABCD"sv, 0},    // pattern longer than the text
    {2, "ABC"sv, "BCD"sv, 0},     // pattern longer than the rest
    {2, "ABCABC"sv, "BC"sv, 2},   // a start on an occurrence finds it
    {3, "ABCABC"sv, "BC"sv, 5},   // the next occurrence after start
    {3, "ABCABC"sv, "ABC"sv, 4},  // ends exactly at the end of the text
    {1, "N10 G0 X10 Z5"sv, "Z"sv, 12},
    {1, "MSG"sv, "MSG"sv, 1},
    {200, "ABC"sv, "A"sv, 0},
    {1, "A\0B\0C"sv, "\0C"sv, 4},  // byte 0 is an ordinary byte
    {1, "A\0B"sv, "\0"sv, 2},
    {1, "\xB0\xB2\xB0"sv, "\xB2"sv, 2},  // bytes above 127 compare by value
    {1, "\xE0"sv, "\xC0"sv, 0},          // no case folding of Cyrillic
    {1, "AAAB"sv, "AAB"sv, 2},           // a partial match does not skip ahead
};

TEST(TextFind, FindsFirstOccurrenceAtOrAfterStart) {
    for (const FindCase& c : findCases) {
        EXPECT_EQ(find(c.start, c.text, c.pattern), c.expected)
            << "start " << c.start << " text \"" << c.text << "\" pattern \"" << c.pattern << "\"";
    }
}

TEST(TextFind, WithoutStartSearchesFromOne) {
    EXPECT_EQ(find("X1Z2Z3"sv, "Z"sv), 3);
    EXPECT_EQ(find("ABC"sv, ""sv), 1);
    // An empty text decides before an empty pattern does, so this is 0 where "ABC" gives 1.
    EXPECT_EQ(find(""sv, ""sv), 0);
    EXPECT_EQ(find("ABC"sv, "X"sv), 0);
}

TEST(TextFind, StartBelowOneIsIllegal) {
    EXPECT_EQ(runErrorNumberOf([] { find(0, "ABC"sv, "A"sv); }), ErrorNumber::IllegalArgument);
    // The start is checked even when the text is empty, which would otherwise give 0.
    EXPECT_EQ(runErrorNumberOf([] { find(-32768, ""sv, ""sv); }), ErrorNumber::IllegalArgument);
}

TEST(TextFind, FindsAtTheFarEndOfALongText) {
    // The D stands at maxTextLength - 2, the last place where three characters fit. A search
    // starting one further has just "FS" left and finds nothing.
    const std::string text = std::string(maxTextLength - 3, 'A') + "DFS";
    EXPECT_EQ(find(text, "DFS"sv), maxTextLength - 2);
    EXPECT_EQ(find(maxTextLength - 2, text, "DFS"sv), maxTextLength - 2);
    EXPECT_EQ(find(maxTextLength - 1, text, "DFS"sv), 0);
}

struct CutCase {
    std::string_view text;
    // May exceed the length of the text, which then comes back whole.
    int count;
    std::string_view expected;
};

TEST(TextRightPart, TakesAtMostCountCharacters) {
    const CutCase cases[] = {
        {"ABC"sv, 2, "BC"sv}, {"ABC"sv, 9, "ABC"sv}, {"ABC"sv, 3, "ABC"sv},
        {"ABC"sv, 0, ""sv},   {""sv, 1, ""sv},       {"A\0B"sv, 2, "\0B"sv},
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(rightPart(c.text, c.count), c.expected) << c.text << " " << c.count;
    }
}

TEST(TextRightPart, NegativeCountIsIllegal) {
    EXPECT_EQ(runErrorNumberOf([] { rightPart("ABC"sv, -1); }), ErrorNumber::IllegalArgument);
    // With an empty text there is nothing to cut, yet the negative count is still an error.
    EXPECT_EQ(runErrorNumberOf([] { rightPart(""sv, -32768); }), ErrorNumber::IllegalArgument);
}

struct MidCase {
    std::string_view text;
    int start;
    int count;
    std::string_view expected;
};

// A start beyond the end gives an empty text and no error, whether it is just past the end (4 in
// "ABC") or further out. The count of 32767 checks that a huge count from a valid start stops at
// the end of the text.
TEST(TextMidPart, CutsOffAtTheEndOfTheText) {
    const MidCase cases[] = {
        {"ABCDE"sv, 5, 3, "E"sv},     {"ABCDE"sv, 2, 3, "BCD"sv},
        {"ABCDE"sv, 1, 5, "ABCDE"sv}, {"ABCDE"sv, 1, 32767, "ABCDE"sv},
        {"ABC"sv, 4, 1, ""sv},        {"ABC"sv, 9, 2, ""sv},
        {"ABC"sv, 5, 1, ""sv},        {"ABC"sv, 2, 0, ""sv},
        {""sv, 1, 1, ""sv},           {"A\0B\0"sv, 2, 3, "\0B\0"sv},
    };
    for (const MidCase& c : cases) {
        EXPECT_EQ(midPart(c.text, c.start, c.count), c.expected)
            << c.text << " from " << c.start << " count " << c.count;
    }
}

TEST(TextMidPart, BadStartOrCountIsIllegal) {
    EXPECT_EQ(runErrorNumberOf([] { midPart("ABC"sv, 0, 1); }), ErrorNumber::IllegalArgument);
    EXPECT_EQ(runErrorNumberOf([] { midPart("ABC"sv, 1, -1); }), ErrorNumber::IllegalArgument);
    EXPECT_EQ(runErrorNumberOf([] { midPart("ABC"sv, 0, -1); }), ErrorNumber::IllegalArgument);
    // An illegal count is reported even for a start beyond the end.
    EXPECT_EQ(runErrorNumberOf([] { midPart("ABC"sv, 9, -1); }), ErrorNumber::IllegalArgument);
}

TEST(TextLength, CountsEveryByte) {
    EXPECT_EQ(textLength(""sv), 0);
    EXPECT_EQ(textLength("A\0B"sv), 3);
    // The length is in bytes, and a text of the greatest length must still be measured without an
    // error.
    EXPECT_EQ(textLength(std::string(maxTextLength, '\xDB')), maxTextLength);
}

TEST(TextJoin, PutsSecondAfterFirst) {
    EXPECT_EQ(joinText("N10"sv, " G0"sv), "N10 G0"sv);
    EXPECT_EQ(joinText(""sv, ""sv), ""sv);
    EXPECT_EQ(joinText("A\0"sv, "\0B"sv), "A\0\0B"sv);
}

// 16383 + 16384 is 32767, the longest result allowed; one more byte on either side must fail.
TEST(TextJoin, ResultUpToTheLongestTextIsAllowed) {
    const std::string first(16383, 'A');
    const std::string second(16384, 'B');
    const Text joined = joinText(first, second);
    // ASSERT_EQ leaves the test on a wrong size, so the seam is examined only in a joined text of
    // the full length.
    ASSERT_EQ(joined.size(), 32767u);
    // Offsets count from 0 here: 16382 is the last A and 16383 the first B.
    EXPECT_EQ(joined.substr(16382, 2), "AB");
    EXPECT_EQ(runErrorNumberOf([&] { joinText(first + "A", second); }), ErrorNumber::TextTooLong);
    EXPECT_EQ(runErrorNumberOf([&] { joinText(first, second + "B"); }), ErrorNumber::TextTooLong);
}

// The count comes first and the character code second. Code 0 gives real zero bytes, and codes up
// to 255 are taken, 176 being the byte 0xB0.
TEST(TextRepeatChar, MakesCountCopies) {
    EXPECT_EQ(repeatChar(0, 65), ""sv);
    EXPECT_EQ(repeatChar(3, 0), "\0\0\0"sv);
    EXPECT_EQ(repeatChar(20, 176), std::string(20, '\xB0'));
    EXPECT_EQ(repeatChar(2, 255), "\xFF\xFF"sv);
}

TEST(TextRepeatChar, BadCodeOrCountIsIllegal) {
    EXPECT_EQ(runErrorNumberOf([] { repeatChar(-1, 65); }), ErrorNumber::IllegalArgument);
    // A count of 0 would use no character at all, but the code must still lie in 0 to 255.
    EXPECT_EQ(runErrorNumberOf([] { repeatChar(0, 256); }), ErrorNumber::IllegalArgument);
    EXPECT_EQ(runErrorNumberOf([] { repeatChar(1, -1); }), ErrorNumber::IllegalArgument);
    EXPECT_EQ(runErrorNumberOf([] { repeatChar(-1, 256); }), ErrorNumber::IllegalArgument);
}

}  // namespace
