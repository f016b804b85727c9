/*
 * Checks the quoted source line and the caret line below it, one table entry per test. Each entry
 * gives a line as raw bytes with a place in it, and EachQuote compares what SourceQuote::lines()
 * makes of them with the exact text expected. The character set decides both how a byte is shown
 * and how many columns it takes, which in turn moves and widens the caret line.
 */
#include "report/SourceQuote.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/Koi8rLetters.h"

using namespace std::string_view_literals;

namespace {

// Cases refer to these two objects instead of copying them, and the copies of the cases that
// ValuesIn makes still point here, so both must live until the tests have run.
const Escaping::NameCharacters utf8{};
const Escaping::NameCharacters koi8r = koi8rLetters();

// Column and length count bytes of the line, the column from 1, while the caret counts columns as
// shown. In "N1\tF50000" the tab fills up to column 8, so byte 4 is shown in column 9.
struct QuoteCase {
    const char* label;
    std::uint64_t number;
    std::string_view line;
    std::size_t column;
    std::size_t length;
    const Escaping::NameCharacters& characters;
    std::string_view colour;
    std::string_view shown;
};

// As GCC 12 shows them (its tabs, control bytes, bytes with no character,
// trailing blanks, margin and colours as gcc 12.2 shows them in C sources);
// the caret stays under the character of the column whatever stands before.
const QuoteCase quoteCases[] = {
    {"the text flagged", 7, "N30 M300", 5, 4, utf8, "", "    7 | N30 M300\n      |     ^~~~\n"},
    {"a tab before it", 2, "N1\tF50000", 4, 6, utf8, "", "    2 | N1      F50000\n      |         ^~~~~~\n"},
    {"a control byte flagged", 3, "\x1aN10", 1, 1, utf8, "", "    3 | <U+001A>N10\n      | ^~~~~~~~\n"},
    {"a control byte before it", 4, "X\x01 M300", 4, 4, utf8, "", "    4 | X<U+0001> M300\n      |           ^~~~\n"},
    {"code page 866 in UTF-8", 5, "N5 \xa4\xa5 M300", 7, 4, utf8, "", "    5 | N5 де M300\n      |       ^~~~\n"},
    {"code page 866 in KOI8-R", 5, "N5 \xa4\xa5 M300", 7, 4, koi8r, "",
     "    5 | N5 \xc4\xc5 M300\n      |       ^~~~\n"},
    {"a character KOI8-R lacks", 6, "N6 \xf2 M300", 6, 4, koi8r, "", "    6 | N6 <f2> M300\n      |         ^~~~\n"},
    {"a character KOI8-R lacks, flagged", 6, "N6 \xf2", 4, 1, koi8r, "", "    6 | N6 <f2>\n      |    ^~~~\n"},
    {"a place after the line's end", 9, "N9 M30", 8, 1, utf8, "", "    9 | N9 M30\n      |        ^\n"},
    {"trailing blanks left off", 9, "N9 M30 \t ", 4, 3, utf8, "", "    9 | N9 M30\n      |    ^~~\n"},
    {"an empty line", 3, "", 1, 1, utf8, "", "    3 | \n      | ^\n"},
    {"a number wider than the margin", 123456, "X", 1, 1, utf8, "", "123456 | X\n       | ^\n"},
    {"coloured", 7, "N30 M300 X1", 5, 4, utf8, "01;35",
     "    7 | N30 \033[01;35m\033[KM300\033[m\033[K X1\n      |     \033[01;35m\033[K^~~~\033[m\033[K\n"},
};

// Lets GoogleTest name a failing case by its label instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const QuoteCase& c) {
    return out << c.label;
}

class EachQuote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(EachQuote, ShowsTheLineAndTheCaretAsGccDoes) {
    const QuoteCase& c = GetParam();
    EXPECT_EQ(SourceQuote::lines(c.number, c.line, c.column, c.length, c.characters, c.colour), c.shown);
}

INSTANTIATE_TEST_SUITE_P(SourceQuote, EachQuote, ::testing::ValuesIn(quoteCases));

}  // namespace
