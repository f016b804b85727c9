/*
 * Checks complete diagnostics as text: the message line, the quoted source line with its caret,
 * and the notes that follow. Warnings come from small builders, and the source lines are handed
 * over in a map, so no file is read. WarningLines::of() joins warnings, options, style and source
 * lines; linesPointedAt() names the lines that such warnings refer to; error() shows a failure
 * that is not a warning.
 */
#include "report/WarningLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Koi8rLetters.h"

namespace {

// Each sequence sets its attributes and then erases to the end of the line with \033[K; plain goes
// back to normal text in the same way.
const std::string bold = "\033[01m\033[K";
const std::string magenta = "\033[01;35m\033[K";
const std::string red = "\033[01;31m\033[K";
const std::string cyan = "\033[01;36m\033[K";
const std::string plain = "\033[m\033[K";

// Column 5 and length 4 cover "M300" in the source line "N30 M300".
ProgramWarning m300() {
    return {Warning::M30InNumber, 5, 5, "M30 is matched inside a longer number: 'N30 M300' -> 'N30 M30'", 4, {}};
}

// The warning lies in one file and its note in another, so a single warning needs source lines of
// both.
ProgramWarning sameHeader() {
    ProgramWarning same{Warning::SameProgramNumber,
                        2,
                        1,
                        "the header '% SPF 101' is also that of an earlier file: one program overwrites the other "
                        "on the control",
                        3,
                        {}};
    same.note = WarningNote{"a.iso", 1, 1, "the earlier file with the header '% SPF 101'", 3};
    return same;
}

// All other settings stay at their defaults. The warning taken as an error changes its word to
// "error" and its flag from -W to -Werror=.
WarningOptions failingOn(Warning warning) {
    WarningOptions options;
    options.takeAsError(warning, true);
    return options;
}

TEST(WarningLines, ShowEachDiagnosticAsGccDoes) {
    const WarningLines::SourceLines sources = {
        {{"b.iso", 5}, "N30 M300\r"},
        {{"b.iso", 2}, "DFS,P101,B,"},
        {{"a.iso", 1}, "DFS,P1001,A,"},
        {{"b.iso", 7}, "N40 \xa4 X1"},
    };
    // The message holds the byte spelt out as the four characters \xa4, whereas the source line
    // above holds the byte itself. Both must be shown as the same character: д in UTF-8, the byte
    // C4 in KOI8-R.
    const ProgramWarning nonAscii{Warning::NonAscii,
                                  7,
                                  5,
                                  "the byte '\\xa4' outside a comment cannot be sent to a 7-bit ISO control: "
                                  "'N40 (\\xa4) X1'",
                                  1,
                                  {}};
    const std::string m300Line =
        "b.iso:5:5: warning: M30 is matched inside a longer number: 'N30 M300' -> 'N30 M30' "
        "[-Wm30-in-number]\n";
    // The CR is shown as <U+000D> after the flagged text, so it does not move the caret.
    const std::string m300Quote = "    5 | N30 M300<U+000D>\n      |     ^~~~\n";
    const std::string sameText =
        "the header '% SPF 101' is also that of an earlier file: one program overwrites the other on the control";
    // A style lists colour, caret and character set, in this order. The empty style means no
    // colour, with the caret, in UTF-8.
    const struct {
        const char* label;
        std::vector<ProgramWarning> warnings;
        WarningOptions options;
        WarningLines::Style style;
        std::string shown;
    } cases[] = {
        // A CR that the line holds before its LF is part of it here: the
        // reader of the lines takes it off with the LF.
        {"a warning, its line and its caret", {m300()}, {}, {}, m300Line + m300Quote},
        {"without the caret", {m300()}, {}, {false, false, {}}, m300Line},
        {"taken as an error",
         {m300()},
         failingOn(Warning::M30InNumber),
         {},
         "b.iso:5:5: error: M30 is matched inside a longer number: 'N30 M300' -> 'N30 M30' "
         "[-Werror=m30-in-number]\n" +
             m300Quote},
        {"the earlier file in a note of its own",
         {sameHeader()},
         {},
         {},
         "b.iso:2:1: warning: " + sameText + " [-Wsame-program-number]\n    2 | DFS,P101,B,\n      | ^~~\n" +
             "a.iso:1:1: note: the earlier file with the header '% SPF 101'\n    1 | DFS,P1001,A,\n      | ^~~\n"},
        {"in GCC's colours",
         {sameHeader()},
         {},
         {true, true, {}},
         bold + "b.iso:2:1:" + plain + " " + magenta + "warning: " + plain + sameText + " [" + magenta +
             "-Wsame-program-number" + plain + "]\n    2 | " + magenta + "DFS" + plain + ",P101,B,\n      | " +
             magenta + "^~~" + plain + "\n" + bold + "a.iso:1:1:" + plain + " " + cyan + "note: " + plain +
             "the earlier file with the header '% SPF 101'\n    1 | " + cyan + "DFS" + plain + ",P1001,A,\n      | " +
             cyan + "^~~" + plain + "\n"},
        {"an error in colour",
         {m300()},
         failingOn(Warning::M30InNumber),
         {true, false, {}},
         bold + "b.iso:5:5:" + plain + " " + red + "error: " + plain +
             "M30 is matched inside a longer number: 'N30 M300' -> 'N30 M30' [" + red + "-Werror=m30-in-number" +
             plain + "]\n"},
        {"the program's text in UTF-8",
         {nonAscii},
         {},
         {},
         "b.iso:7:5: warning: the byte 'д' outside a comment cannot be sent to a 7-bit ISO control: 'N40 (д) X1' "
         "[-Wnon-ascii]\n    7 | N40 д X1\n      |     ^\n"},
        {"the program's text in KOI8-R",
         {nonAscii},
         {},
         {false, true, koi8rLetters()},
         "b.iso:7:5: warning: the byte '\xc4' outside a comment cannot be sent to a 7-bit ISO control: 'N40 (\xc4) X1' "
         "[-Wnon-ascii]\n    7 | N40 \xc4 X1\n      |     ^\n"},
        {"a line not read: the warning alone",
         {{Warning::CtrlZ, 9, 1, "a Ctrl-Z byte ends the data: what follows it is left out", 1, {}}},
         {},
         {},
         "b.iso:9:1: warning: a Ctrl-Z byte ends the data: what follows it is left out [-Wctrl-z]\n"},
    };
    // The whole text is compared, so a missing line end or a stray colour code fails the case as
    // well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WarningLines::of("b.iso", c.warnings, c.options, c.style, "b.iso", sources), c.shown);
    }
}

TEST(WarningLines, PointAtTheLinesOfTheFileAndOfItsNotes) {
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"b.iso", 5}, {"b.iso", 2}, {"a.iso", 1}};
    EXPECT_EQ(WarningLines::linesPointedAt("b.iso", {m300(), sameHeader()}), expected);
}

TEST(WarningLines, ShowAFailureWithItsLineWhereItHasAPlace) {
    // The cases keep a pointer to this string, so it must outlive them. A null pointer says that
    // the line was not read, and the quote is then left out.
    const std::string line = "DFS,P1001";
    const struct {
        const char* label;
        std::uint64_t line;
        const std::string* source;
        WarningLines::Style style;
        std::string shown;
    } cases[] = {
        {"with its line",
         2,
         &line,
         {},
         "h.iso:2:1: error: a header block that cannot be translated\n    2 | DFS,P1001\n      | ^\n"},
        {"its line not read", 2, nullptr, {}, "h.iso:2:1: error: a header block that cannot be translated\n"},
        {"no place", 0, nullptr, {}, "h.iso: error: a header block that cannot be translated\n"},
        {"coloured",
         0,
         nullptr,
         {true, true, {}},
         bold + "h.iso:" + plain + " " + red + "error: " + plain + "a header block that cannot be translated\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(
            WarningLines::error("h.iso", c.line, 1, "a header block that cannot be translated", c.style, c.source),
            c.shown);
    }
}

}  // namespace
