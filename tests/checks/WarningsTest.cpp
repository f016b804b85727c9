/*
 * Tests how the command line reports warnings and errors, by starting it with options and program
 * files and comparing its exit status, standard output and standard error byte for byte. Programs
 * are built as text, written to a temporary directory of the test's own and then checked,
 * converted or both. A table pairs each program that triggers a warning with a near twin that must
 * give none, and the later tests cover options, places, order, the diff, the JSON log and standard
 * input. With --check a warning alone makes the status 1, while a conversion with the same warning
 * ends with 0 and writes its output.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/StartedCommandLine.h"
#include "support/TemporaryDirectory.h"

namespace {

// Sorted because a directory is iterated in no fixed order. Comparing the whole list, not just
// asking for one file, also catches a temporary file left behind.
std::vector<std::string> namesIn(const TemporaryDirectory& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory / "")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The last block gets its CR LF too, so text appended to the result starts a new line: two blocks
// followed by a Ctrl-Z put that byte at 3:1. An empty block becomes a blank line.
std::string program(const std::vector<std::string>& blocks) {
    std::string text;
    for (const std::string& block : blocks) text += block + "\r\n";
    return text;
}

// Line and column count from 1, the column in bytes. A name may stand in several rows, one for
// each way to the same warning, or for another twin of the same trigger.
struct WarningCase {
    const char* name;  // the warning's name, as in -WNAME
    const char* mode;
    std::string triggers;  // a program with exactly that warning
    std::uint64_t line;
    std::size_t column;
    std::string twin;  // a near twin that has no warning at all
};

// GoogleTest prints a failing row through this operator; without it the row would appear as raw
// bytes. Rows with the same name and mode print alike, so the index in the test's name tells them
// apart.
std::ostream& operator<<(std::ostream& out, const WarningCase& c) {
    return out << c.name << ' ' << c.mode;
}

// A twin should differ from its trigger only in what decides the warning. For 'N5 Z0 M30' the M30
// starts at byte 7, and the twin just leaves it out; one lower-case twin keeps its blocks and only
// swaps their order, so that the small z comes after a Z. A \x escape takes every hex digit that
// follows, so text directly after "\x1a" in the same literal must not begin with a digit or a
// letter from A to F; N, X and % end the escape.
const WarningCase warningCases[] = {
    {"m30-kept", "-s", program({"DFS,P1,T,", "N5 Z0 M30", "N9 M30"}), 2, 7, program({"DFS,P1,T,", "N5 Z0", "N9 M30"})},
    {"m30-kept", "-s", program({"DFS,P1,T,", "N5 F5000 M30", "N9 M30"}), 2, 10,
     program({"DFS,P1,T,", "N5 F5000", "N9 M30"})},
    {"m30-kept", "-s", program({"DFS,P1,T,", "N5 G0 X20 Z2 M30", "N9 M30"}), 2, 14,
     program({"DFS,P1,T,", "N5 G0 X20 Z2 (GEWINDE M30X2)", "N9 M30"})},
    {"m30-kept", "-s", program({"DFS,P1,T,", "N5 F5000 M30", "N9 M30"}), 2, 10,
     program({"DFS,P1,T,", "N5 F5000 (FASE FUER M30)", "N9 M30"})},
    {"no-m17", "-s", program({"DFS,P1,T,", "N5 G0 Z1", "N9 M05"}), 3, 1, program({"DFS,P1,T,", "N5 G0 Z1", "N9 M30"})},
    {"no-m17", "-s", program({"DFS,P1,T,", "N5 G0 Z1", "N30 G0 X1"}), 3, 1,
     program({"DFS,P1,T,", "N5 G0 Z1", "N30 M17"})},
    {"feed-in-number", "-m", program({"DFS,P1,T,", "N5 G1 Z1 F50000", "N9 M30"}), 2, 10,
     program({"DFS,P1,T,", "N5 G1 Z1 F5000", "N9 M30"})},
    {"feed-in-number", "-m", program({"DFS,P1,T,", "N5 F5000.5", "N9 M30"}), 2, 4,
     program({"DFS,P1,T,", "N5 F5000 X.5", "N9 M30"})},
    {"feed-in-number", "-m", program({"DFS,P1,T,", "N5 F5000.5", "N9 M30"}), 2, 4,
     program({"DFS,P1,T,", "N5 F5000.", "N9 M30"})},
    {"feed-in-number", "-m", program({"DFS,P1,T,", "N5 F50000", "N9 M30"}), 2, 4,
     program({"DFS,P1,T,", "N5 F5000.0", "N9 M30"})},
    {"second-f5000", "-m", program({"DFS,P1,T,", "N5 F5000 X1 F5000", "N9 M30"}), 2, 13,
     program({"DFS,P1,T,", "N5 F5000 X1", "N9 M30"})},
    {"m30-in-number", "-s", program({"DFS,P1,T,", "N5 G0 Z1", "N9 M300"}), 3, 4,
     program({"DFS,P1,T,", "N5 G0 Z1", "N9 M30"})},
    {"m30-in-number", "-m", program({"DFS,P1,T,", "N5 G0 Z1", "N9 M300"}), 3, 4,
     program({"DFS,P1,T,", "N5 G0 Z1", "N9 M30."})},
    {"m30-cut", "-m", program({"DFS,P1,T,", "N5 G0 Z1", "N9 M30 M05"}), 3, 8,
     program({"DFS,P1,T,", "N5 G0 Z1", "N9 M30 (END)"})},
    {"m30-in-comment", "-m", program({"DFS,P1,T,", "N5 G0 Z1", "N6 G0 (SEE M30)", "N9 M30"}), 3, 12,
     program({"DFS,P1,T,", "N5 G0 Z1", "N6 G0 (SEE END)", "N9 M30"})},
    {"message-cut", "-m", program({"DFS,P1,T,", "N10 MSG TEXT", "N9 M30"}), 2, 1,
     program({"DFS,P1,T,", "MSG TEXT", "N9 M30"})},
    {"g64-misplaced", "-m", program({"DFS,P1,T,", "N5 (ZERO POINT)", "N6 G0 Z1", "N9 M30"}), 2, 5,
     program({"DFS,P1,T,", "N5 (POINT)", "N6 G0 Z1", "N9 M30"})},
    {"g64-misplaced", "-m", program({"DFS,P1,T,", "N5 XZ", "N9 M30"}), 2, 5,
     program({"DFS,P1,T,", "N5 X Z1", "N9 M30"})},
    {"g64-misplaced", "-m", program({"DFS,P1,T,", "/N20 G0 X82 Z0.5", "N9 M30"}), 2, 13,
     program({"DFS,P1,T,", "N20 G0 X82 Z0.5", "N9 M30"})},
    {"nested-parentheses", "-m", program({"DFS,P1,(A),", "N9 M30"}), 1, 8, program({"DFS,P1,A,", "N9 M30"})},
    {"nested-parentheses", "-m", program({"DFS,P1,T,", "MSG (A)", "N9 M30"}), 2, 5,
     program({"DFS,P1,T,", "MSG A", "N9 M30"})},
    {"no-header", "-m", program({"N5 G0 Z1", "N9 M30"}), 1, 1, program({"DFS,P1,T,", "N5 G0 Z1", "N9 M30"})},
    {"second-header", "-m", program({"DFS,P1,T,", "DFS,P2,U,", "N9 M30"}), 2, 1,
     program({"DFS,P1,T,", "MSG U", "N9 M30"})},
    {"program-number", "-s", program({"DFS,PP12,T,", "N9 M30"}), 1, 5, program({"DFS,P12,T,", "N9 M30"})},
    {"program-number", "-s", program({"DFS,P12.5,T,", "N9 M30"}), 1, 5, program({"DFS,P 12,T,", "N9 M30"})},
    {"program-number", "-m", program({"DFS,,T,", "N9 M30"}), 1, 5, program({"DFS,P1,T,", "N9 M30"})},
    {"lower-case", "-m", program({"DFS,P1,T,", "N5 G0 Z1", "N9 m30"}), 3, 4,
     program({"DFS,P1,T,", "N5 G0 Z1", "N9 M30 (m30)"})},
    {"lower-case", "-m", program({"DFS,P1,T,", "N5 g0 z1", "N6 G0 Z2", "N9 M30"}), 2, 7,
     program({"DFS,P1,T,", "N6 G0 Z2", "N5 g0 z1", "N9 M30"})},
    {"dropped-block", "-m", program({"DFS,P1,T,", "M", "N9 M30"}), 2, 1, program({"DFS,P1,T,", "%", "N9 M30"})},
    {"ctrl-z", "-m", program({"DFS,P1,T,", "N9 M30"}) + "\x1aN10 G0\r\n", 3, 1,
     program({"DFS,P1,T,", "N9 M30"}) + "\x1a"},
    {"ctrl-z", "-m", program({"DFS,P1,T,"}) + "N9 M30\x1aX\r\n", 2, 7, program({"DFS,P1,T,"}) + "N9 M30\x1a\r\n"},
    {"ctrl-z", "-m", program({"DFS,P1,T,", "N9 M30"}) + "\x1a" + std::string(100, '\0') + "N", 3, 1,
     program({"DFS,P1,T,", "N9 M30"}) + "\x1a" + std::string(100, '\0')},
    {"ctrl-z", "-m", program({"DFS,P1,T,", "N9 M30"}) + "\x1a%\r\n%\r\n", 3, 1,
     program({"DFS,P1,T,", "N9 M30"}) + "\x1a%\r\n"},
    {"non-ascii", "-m", program({"DFS,P1,T,", "N5 X1 \x84", "N9 M30"}), 2, 7,
     program({"DFS,P1,T,", "N5 X1 (\x84)", "N9 M30"})},
};

class EachWarning : public ::testing::TestWithParam<WarningCase> {};

// Four runs share one input path: check and conversion of the trigger, then of the twin. The check
// comes first because the test for a missing output means something only before a conversion has
// written it. The twin is converted with the trigger's output still in place.
TEST_P(EachWarning, IsFoundByTheCheckAndTheConversionAtItsPlaceAndNotInItsTwin) {
    const WarningCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", c.triggers);
    const std::string output = directory / "part.sim";
    // For the first row this is the input's path followed by ':2:7: warning: ', so a warning of
    // the right kind at a wrong place fails as well.
    const std::string place = input + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": warning: ";
    const std::string tag = std::string(" [-W") + c.name + "]\n";

    const Started check = start({c.mode, "--check", input});
    // No -Werror is given: under --check the warning itself makes the status 1.
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.output, "");
    // One warning only, then its line of the file and the caret under its
    // column: before it the line holds nothing that shows wider.
    const std::size_t end = check.error.find('\n');
    EXPECT_TRUE(check.error.starts_with(place)) << check.error;
    // The length end + 1 keeps the newline that the tag ends with. If there is no newline, npos +
    // 1 wraps to 0 and the empty text fails the expectation without throwing.
    EXPECT_TRUE(check.error.substr(0, end + 1).ends_with(tag)) << check.error;
    const std::string quoted = check.error.substr(end + 1);
    const std::string margin = std::string(5 - std::to_string(c.line).size(), ' ') + std::to_string(c.line) + " | ";
    EXPECT_TRUE(quoted.starts_with(margin)) << check.error;
    const std::size_t caretLine = quoted.find('\n') + 1;
    // The newline of the caret line has to be the last byte of the output. A second warning, a
    // note or a summary after it would fail here.
    EXPECT_EQ(quoted.find('\n', caretLine), quoted.size() - 1) << check.error;
    EXPECT_EQ(quoted.substr(caretLine, 8), "      | ") << check.error;
    // Eight bytes of margin come before the quoted text and columns count from 1, so column 7 puts
    // the caret at offset 14 of its line. The tildes after it are not measured here.
    EXPECT_EQ(quoted.find('^', caretLine), caretLine + 8 + c.column - 1) << check.error;
    EXPECT_FALSE(TemporaryDirectory::exists(output));

    const Started conversion = start({c.mode, input});
    EXPECT_EQ(conversion.status, 0);
    // The conversion has to say exactly what the check said, quoted line and caret included,
    // though its status is 0.
    EXPECT_EQ(conversion.error, check.error);
    EXPECT_EQ(conversion.output, input + " -> " + output + "\n");

    // Overwrites the trigger under the same name, so the twin runs differ from the earlier ones in
    // the file's content alone.
    directory.write("part.iso", c.twin);
    const Started twinCheck = start({c.mode, "--check", input});
    EXPECT_EQ(twinCheck.status, 0);
    EXPECT_EQ(twinCheck.error, "");
    const Started twinConversion = start({c.mode, input});
    EXPECT_EQ(twinConversion.status, 0);
    EXPECT_EQ(twinConversion.error, "");
}

// No name generator is given, so the tests are numbered by their row: a row added in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Warnings, EachWarning, ::testing::ValuesIn(warningCases));

TEST(Warnings, TwoFilesWhoseSubprogramNumbersRenumberAlikeAreReportedOnTheSecond) {
    TemporaryDirectory directory;
    const std::string first = directory.write("a.iso", program({"DFS,P1001,A,", "N9 M30"}));
    const std::string second = directory.write("b.iso", program({"N1 G0", "DFS,P101,B,", "N9 M30"}));
    const std::string third = directory.write("c.iso", program({"DFS,P102,C,", "N9 M30"}));
    // The earlier file is named in a note of its own, at its header.
    const std::string sameText =
        "the header '% SPF 101' is also that of an earlier file: one program overwrites the other on the control ";
    const std::string quoted = "    2 | DFS,P101,B,\n      | ^~~\n";
    const std::string note = first +
                             ":1:1: note: the earlier file with the header '% SPF 101'\n"
                             "    1 | DFS,P1001,A,\n      | ^~~\n";
    // The order is fixed: the warning, its quoted line, then the note with the quoted line of the
    // earlier file.
    const std::string same = second + ":2:1: warning: " + sameText + "[-Wsame-program-number]\n" + quoted + note;
    // Both options give the same text, but only --check turns the warning into status 1.
    for (const char* option : {"--check", "--dry-run"}) {
        SCOPED_TRACE(option);
        // With several files a summary line would follow on standard error, and the exact
        // comparison would fail, hence --no-summary.
        const Started started = start({"-s", "--no-summary", option, first, second, third});
        EXPECT_EQ(started.error, same);
        EXPECT_EQ(started.status, std::string(option) == "--check" ? 1 : 0);
    }
    // Taken as an error by its name, it fails the second file alone, also
    // when the files convert at once; other warnings stay warnings.
    for (const char* jobs : {"-j1", "-j3"}) {
        // The expected text is the same for one job and for three, so the earlier file must be the
        // one given first on the command line, whichever conversion ends first.
        SCOPED_TRACE(jobs);
        const Started started = start({"-s", "--no-summary", "-q", "-n", jobs, "-Werror=same-program-number",
                                       "-Wno-error=no-m17", first, second, third});
        EXPECT_EQ(started.status, 1);
        // The note stays a note beside the error, and the line about the failure names the second
        // file only.
        EXPECT_EQ(started.error, second + ":2:1: error: " + sameText + "[-Werror=same-program-number]\n" + quoted +
                                     note + second + ": error: some warnings being treated as errors\n");
    }
    // As main programs their headers differ.
    EXPECT_EQ(start({"-m", "--check", first, second, third}).status, 0);
}

// Each row runs the same two-warning program and compares the whole of standard error, so it
// proves both which warnings appear and which do not. The converted text does not depend on the
// options; they decide what is reported and whether the file fails.
TEST(Warnings, TheOptionsSilenceOneOrAllOrMakeThemFailTheirFile) {
    TemporaryDirectory directory;
    // Two warnings: m30-cut at 2:8, feed-in-number at 3:4.
    const std::string input = directory.write("part.iso", program({"DFS,P1,T,", "N5 M30 M05", "N6 F50000"}));
    const std::string output = directory / "part.sim";
    const std::string cut = input +
                            ":2:8: warning: the text after M30 is dropped: 'N5 M30 M05' -> 'N5 M30' [-Wm30-cut]\n" +
                            "    2 | N5 M30 M05\n      |        ^~~\n";
    // The rewrite replaces the five bytes F5000 by F1000 and leaves the last 0, hence F10000. The
    // marks cover all six bytes of F50000.
    const std::string feed = input +
                             ":3:4: warning: F5000 is matched inside a longer number: 'N6 F50000' -> 'N6 F10000' "
                             "[-Wfeed-in-number]\n"
                             "    3 | N6 F50000\n      |    ^~~~~~\n";
    // The same warnings taken as errors, and the file's failure after them.
    const std::string cutError =
        input + ":2:8: error: the text after M30 is dropped: 'N5 M30 M05' -> 'N5 M30' [-Werror=m30-cut]\n" +
        "    2 | N5 M30 M05\n      |        ^~~\n";
    // Differs from the warning only in the word 'error' and in the tag, which names -Werror=.
    const std::string feedError = input +
                                  ":3:4: error: F5000 is matched inside a longer number: 'N6 F50000' -> 'N6 F10000' "
                                  "[-Werror=feed-in-number]\n"
                                  "    3 | N6 F50000\n      |    ^~~~~~\n";
    // Expected whenever a plain -Werror is in force, even if -Wno-error=NAME leaves one of the two
    // a warning. When only -Werror=NAME made the error, the text says 'some', also if a plain
    // -Wno-error follows.
    const std::string allFailed = input + ": error: all warnings being treated as errors\n";
    const std::string someFailed = input + ": error: some warnings being treated as errors\n";
    // An unknown -Wno-NAME says nothing of its own, only beside another
    // diagnostic, after it.
    const std::string note =
        "cc300to850: note: unrecognized command-line option '-Wno-future' may have been intended to silence earlier "
        "diagnostics\n";
    // The order of options matters in some rows and not in others. The later of -Wno-m30-cut and
    // -Wm30-cut wins, but a name outweighs -Wall or -Wno-all on either side of it, and -w silences
    // everything wherever it stands. A silenced warning cannot fail the file, so -Werror with both
    // names turned off ends with 0.
    const struct {
        std::vector<std::string> options;
        int status;
        std::string error;
    } cases[] = {
        {{}, 0, cut + feed},
        {{"-w"}, 0, ""},
        {{"-Wno-m30-cut"}, 0, feed},
        {{"-Wno-m30-cut", "-Wm30-cut"}, 0, cut + feed},
        {{"-Wno-m30-cut", "-Wno-feed-in-number", "-Werror"}, 0, ""},
        {{"-Werror", "-Wno-error"}, 0, cut + feed},
        // -Wall is the default; -Wno-all leaves what -WNAME turns on, in
        // either order, and -w silences even that.
        {{"-Wall", "-Wextra"}, 0, cut + feed},
        {{"-Wno-all"}, 0, ""},
        {{"-Wno-extra"}, 0, ""},
        {{"-Wno-all", "-Wfeed-in-number"}, 0, feed},
        {{"-Wfeed-in-number", "-Wno-all"}, 0, feed},
        {{"-Wno-m30-cut", "-Wall"}, 0, feed},
        {{"-Wno-all", "-Wall"}, 0, cut + feed},
        {{"-w", "-Wall", "-Werror"}, 0, ""},
        // -Werror=NAME fails the file by that warning alone, and turns it
        // on; -Wno-error=NAME keeps a warning out of -Werror.
        {{"-Werror=m30-cut"}, 1, cutError + feed + someFailed},
        {{"-Wno-m30-cut", "-Werror=m30-cut"}, 1, cutError + feed + someFailed},
        {{"-Wno-all", "-Werror=feed-in-number"}, 1, feedError + someFailed},
        {{"-Werror=m30-cut", "-Wno-m30-cut"}, 0, feed},
        {{"-Werror", "-Wno-error=m30-cut"}, 1, cut + feedError + allFailed},
        {{"-Wno-error=m30-cut", "-Werror"}, 1, cut + feedError + allFailed},
        {{"-Werror=m30-cut", "-Wno-error"}, 1, cutError + feed + someFailed},
        {{"-Werror", "-Wno-error=m30-cut", "-Wno-error=feed-in-number"}, 0, cut + feed},
        {{"-Wno-error=m30-cut"}, 0, cut + feed},
        {{"-Werror=m30-cut", "-Wno-error=m30-cut"}, 0, cut + feed},
        // The note of an unknown -Wno-NAME.
        {{"-Wno-future"}, 0, cut + feed + note},
        {{"-Wno-future", "-w"}, 0, ""},
        {{"-Wno-future", "-Wno-m30-cut", "-Wno-feed-in-number"}, 0, ""},
        {{"-Wno-future", "-Werror"}, 1, cutError + feedError + allFailed + note},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-m"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(input);
        // The rows share one body, so the trace with the arguments is what names the failing one.
        SCOPED_TRACE(::testing::PrintToString(arguments));
        // A file that fails keeps its old output.
        directory.write("part.sim", "OLD\r\n");
        // The old output was put back just before this run. Without that, a file converted by an
        // earlier row would still be there and could pass for this row's result.
        const Started started = start(arguments);
        EXPECT_EQ(started.status, c.status);
        EXPECT_EQ(started.error, c.error);
        // The header block becomes two lines, '% MPF 1' and '(T)', M05 is cut off and F50000 turns
        // into F10000. Warnings that are not errors do not keep this output from being written.
        EXPECT_EQ(TemporaryDirectory::read(output),
                  c.status == 0 ? "% MPF 1\r\n(T)\r\nN5 M30\r\nN6 F10000\r\n" : "OLD\r\n");
    }

    // -Werror: the warnings are errors, and the old output stays as it was.
    directory.write("part.sim", "OLD\r\n");
    // With the first warning silenced, the second alone must still fail the file.
    const Started failing = start({"-m", "-Werror", "-Wno-m30-cut", input});
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.output, "");
    EXPECT_EQ(failing.error, feedError + allFailed);
    EXPECT_EQ(TemporaryDirectory::read(output), "OLD\r\n");
    // The failed run may leave no temporary file beside the input and the old output.
    EXPECT_EQ(namesIn(directory), (std::vector<std::string>{"part.iso", "part.sim"}));
}

// In the SARIF log a warning taken as an error has the level "error", the
// others stay "warning".
TEST(Warnings, TheLogGivesEachWarningTheLevelItsOptionsGiveIt) {
    TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", program({"DFS,P1,T,", "N5 M30 M05", "N6 F50000"}));
    // The JSON log goes to standard output, so the places are searched there and not in the error
    // text.
    const Started started = start({"-m", "--check", "--warnings-format=json", "-Werror=m30-cut", input});
    EXPECT_EQ(started.status, 1);
    const std::size_t cut = started.output.find("\"ruleId\": \"m30-cut\"");
    const std::size_t feed = started.output.find("\"ruleId\": \"feed-in-number\"");
    ASSERT_NE(cut, std::string::npos) << started.output;
    ASSERT_NE(feed, std::string::npos) << started.output;
    // If no level followed, both searches for this warning below would return npos and compare
    // equal. This assertion rules that out.
    ASSERT_NE(started.output.find("\"level\":", feed), std::string::npos) << started.output;
    // The first level after the rule's name must also be the first one with the value 'error'. If
    // another level came first, the two positions would differ. This relies on the log writing
    // ruleId before level in each result.
    EXPECT_EQ(started.output.find("\"level\":", cut), started.output.find("\"level\": \"error\"", cut));
    EXPECT_EQ(started.output.find("\"level\":", feed), started.output.find("\"level\": \"warning\"", feed));
}

// Two files fail in different ways and one is fine. The failure of header.iso does not keep
// long.iso from being read, and the summary counts only the fine file as checked.
TEST(Warnings, TheCheckReportsTheErrorsAConversionWouldMeetAndWritesNothing) {
    TemporaryDirectory directory;
    const std::string fine = directory.write("fine.iso", program({"DFS,P1,T,", "N9 M30"}));
    const std::string header = directory.write("header.iso", program({"N1 G0", "DFS,P1001"}));
    const std::string longBlock = directory.write("long.iso", program({"DFS,P1,T,", std::string(300, 'X')}));
    const Started started = start({"-m", "--check", fine, header, longBlock});
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.output, "");
    // The block of 300 bytes is over the limit of 255 and is still quoted whole, not shortened.
    EXPECT_EQ(started.error, header +
                                 ":2:1: error: a header block that cannot be translated (it needs three commas)\n" +
                                 "    2 | DFS,P1001\n      | ^\n" + longBlock +
                                 ":2:1: error: the block is longer than 255 bytes\n"
                                 "    2 | " +
                                 std::string(300, 'X') +
                                 "\n      | ^\n"
                                 "cc300to850: 1 checked, 2 failed, 0 warnings\n");
    EXPECT_EQ(namesIn(directory), (std::vector<std::string>{"fine.iso", "header.iso", "long.iso"}));

    // Checked alone the good file ends with 0, so the status 1 above comes from the other two.
    EXPECT_EQ(start({"-m", "--check", fine}).status, 0);
}

// LINE:COL are where an editor puts the cursor: the line counts the LF
// bytes before the place, the column the bytes since the last of them.
TEST(Warnings, PlacesAreTheLinesAndByteColumnsOfTheFile) {
    const struct {
        const char* label;
        std::string program;
        std::string place;
    } cases[] = {
        {"CR LF lines", program({"DFS,P1,T,", "N5 G0", "N7 M300"}), ":3:4:"},
        {"a blank line after CR LF, which is no block", "DFS,P1,T,\r\n\nN5 G0\r\n\nN7 M300\r\n", ":5:4:"},
        {"LF lines", "DFS,P1,T,\nN5 G0\n\nN7 M300\n", ":4:4:"},
        {"CR alone, all on the file's first line", "DFS,P1,T,\rN5 G0\rN7 M300\r", ":1:20:"},
        {"CR alone after an LF", "DFS,P1,T,\nN5 G0\rN7 M300\r", ":2:10:"},
        {"a Ctrl-Z after LF lines", "DFS,P1,T,\n\nN9 M30\n\x1aN10\n", ":4:1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory directory;
        const std::string input = directory.write("part.iso", c.program);
        const Started started = start({"-m", "--check", input});
        EXPECT_EQ(started.status, 1);
        // Only the start is compared, so the first diagnostic must be the one at this place; its
        // message and quoted line are left to other tests.
        EXPECT_TRUE(started.error.starts_with(input + c.place + " warning: ")) << started.error;
    }
}

// A file's warnings in the order of their places, the one found only at
// the end (the earlier file's header) among them; a failure after the
// warnings of the lines before it.
TEST(Warnings, AFilesDiagnosticsComeInTheOrderOfTheirLines) {
    TemporaryDirectory directory;
    const std::string first = directory.write("a.iso", program({"DFS,P1,A,", "N9 M30"}));
    const std::string second = directory.write("b.iso", program({"N1 m30", "DFS,P1,B,", "N5 M300"}));
    // This program has no header, yet no such warning is expected: the file fails at its second
    // block, and only what was found before that is reported.
    const std::string failing = directory.write("c.iso", program({"N5 M300", std::string(300, 'X')}));
    // Without the quoted lines and carets the expected text is just the sequence of diagnostics.
    const Started started =
        start({"-m", "--no-summary", "--check", "-fno-diagnostics-show-caret", first, second, failing});
    EXPECT_EQ(started.error,
              second +
                  ":1:4: warning: 'm30' is not matched in another letter case: 'N1 m30' -> 'N1 m30' "
                  "[-Wlower-case]\n" +
                  second +
                  ":2:1: warning: the header '% MPF 1' is also that of an earlier file: one program overwrites "
                  "the other on the control [-Wsame-program-number]\n" +
                  first + ":1:1: note: the earlier file with the header '% MPF 1'\n" + second +
                  ":3:4: warning: M30 is matched inside a longer number: 'N5 M300' -> 'N5 M30' [-Wm30-in-number]\n" +
                  failing +
                  ":1:4: warning: M30 is matched inside a longer number: 'N5 M300' -> 'N5 M30' [-Wm30-in-number]\n" +
                  failing + ":2:1: error: the block is longer than 255 bytes\n");
}

// The diff goes to standard output and the warnings to standard error, so neither can disturb the
// other.
TEST(Warnings, TheCheckShowsTheDiffBesideTheWarnings) {
    TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", program({"DFS,P1,T,", "N5 M300"}));
    const Started started = start({"-m", "--check", "--diff", input});
    EXPECT_EQ(started.status, 1);
    // The headers carry the files' times; the hunk is what the check saw.
    EXPECT_TRUE(started.output.starts_with("--- " + input + "\t")) << started.output;
    const std::size_t hunk = started.output.find("@@ ");
    ASSERT_NE(hunk, std::string::npos) << started.output;
    // The hunk counts two old lines and three new ones, because the header block turns into two.
    // Each old line is followed directly by what replaces it.
    EXPECT_EQ(started.output.substr(hunk), "@@ -1,2 +1,3 @@\n-DFS,P1,T,\n+% MPF 1\n+(T)\n-N5 M300\n+N5 M30\n");
    EXPECT_EQ(started.error, input +
                                 ":2:4: warning: M30 is matched inside a longer number: 'N5 M300' -> 'N5 M30' "
                                 "[-Wm30-in-number]\n"
                                 "    2 | N5 M300\n      |    ^~~~\n");
    EXPECT_FALSE(TemporaryDirectory::exists(directory / "part.sim"));
}

// The diff adds the lost line to standard output but must not change the warning, so one expected
// error text serves both runs.
TEST(Warnings, ALineLeftOutAfterCtrlZIsInTheDiffAndInTheWarning) {
    TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", program({"DFS,P1,T,", "N9 M30"}) + "\x1aN10 G0\r\n");
    for (const bool diff : {false, true}) {
        SCOPED_TRACE(diff ? "with the diff" : "alone");
        std::vector<std::string> arguments = {"-m", "--check", input};
        // Put in after -m; the input stays the last argument.
        if (diff) arguments.insert(arguments.begin() + 1, "--diff");
        const Started started = start(arguments);
        EXPECT_EQ(started.status, 1);
        // The marks follow the width as shown, not the bytes: one Ctrl-Z is displayed as the eight
        // characters <U+001A>, so a caret and seven tildes stand under it.
        EXPECT_EQ(started.error, input +
                                     ":3:1: warning: a Ctrl-Z byte ends the data: what follows it is left out "
                                     "[-Wctrl-z]\n"
                                     // The byte shown as GCC shows a control byte, the caret under all of it.
                                     "    3 | <U+001A>N10 G0\n      | ^~~~~~~~\n");
        // The lost text must be on standard output exactly when the diff was asked for.
        EXPECT_EQ(started.output.find("N10 G0") != std::string::npos, diff) << started.output;
    }
}

// Each row must end with status 2 and a message about its options. The test writes no a.iso,
// because none of the expected messages is about the file.
TEST(Warnings, RefusesUnknownNamesAndALogThatWouldShareStandardOutput) {
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{"-m", "-Wbogus", "a.iso"}, "unknown warning option '-Wbogus'"},
        {{"-m", "-Werror=bogus", "a.iso"}, "'-Werror=bogus': no option '-Wbogus'"},
        {{"-m", "-Wno-error=bogus", "a.iso"}, "'-Wno-error=bogus': no option '-Wbogus'"},
        {{"-m", "-Werror=", "a.iso"}, "'-Werror=': no option '-W'"},
        {{"-m", "-Wall=1", "a.iso"}, "unknown warning option '-Wall=1'"},
        // A -W option is a word of its own, never a letter among others.
        {{"-m", "-nWerror", "a.iso"}, "invalid option -- 'W'"},
        {{"-m", "--warnings-format=xml", "a.iso"},
         "invalid argument 'xml' for '--warnings-format'; valid arguments are 'text' and 'json'"},
        {{"-m", "--warnings-format=json", "--diff", "a.iso"},
         "--warnings-format=json cannot be used with --diff: both write standard output"},
        {{"-m", "--warnings-format=json", "-"},
         "--warnings-format=json cannot be used with - but with --check: the converted program is standard output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const Started started = start(c.arguments);
        EXPECT_EQ(started.status, 2);
        // The problem has to be the whole first line; more text may follow it.
        EXPECT_TRUE(started.error.starts_with("cc300to850: " + c.problem + "\n")) << started.error;
    }
}

// Guards against false alarms: two programs must pass in silence in both modes, and the larger one
// must give its two warnings and nothing else. The files outside the temporary directory can be
// used where they lie because --check writes no output.
TEST(Warnings, TheSampleAndTheFixtureHoldOnlyTheirTruePlaces) {
    const std::string programs = std::string(CC300_FIXTURES) + "/programs/";
    const std::string sample = std::string(CC300_FIXTURES) + "/../../examples/FLANGE.iso";
    for (const char* mode : {"-m", "-s"}) {
        SCOPED_TRACE(mode);
        // The sample, and the short program of the dispatcher's worked example.
        TemporaryDirectory directory;
        // The empty string gives a blank line, which must not be taken for a dropped block.
        const std::string shortProgram =
            directory.write("short.iso", program({"%", "DFS,P1001,FLANGE,", "N10 G90 G0 X0 Z5 F5000", "MSG CLAMP", "",
                                                  "N20 G1 Z-2", "N30 G0 Z5", "N40 M30"}));
        for (const std::string& clean : {sample, shortProgram}) {
            const Started checked = start({mode, "--check", clean});
            EXPECT_EQ(checked.status, 0);
            EXPECT_EQ(checked.error, "");
        }
        // F50000 and N50 M30 M05 are what they seem; n35 g0 z5 comes after the first Z.
        const Started fixture = start({mode, "--check", programs + "flange.iso"});
        EXPECT_EQ(fixture.status, 1);
        // With -s the program end is written as M17, the only difference between the two modes in
        // the expected text.
        const std::string end = std::string(mode) == "-s" ? "M17" : "M30";
        // In 'N40 G0 X200 Z200 F50000' the 17 bytes before the feed put it at column 18. With a
        // line number of two digits the margin has three blanks, so the bars still stand under
        // each other.
        EXPECT_EQ(fixture.error, programs +
                                     "flange.iso:11:18: warning: F5000 is matched inside a longer number: 'N40 G0 "
                                     "X200 Z200 F50000' -> 'N40 G0 X200 Z200 F10000' [-Wfeed-in-number]\n"
                                     "   11 | N40 G0 X200 Z200 F50000\n"
                                     "      |                  ^~~~~~\n" +
                                     programs +
                                     "flange.iso:13:9: warning: the text after M30 is dropped: 'N50 M30 M05' -> 'N50 " +
                                     end +
                                     "' [-Wm30-cut]\n"
                                     "   13 | N50 M30 M05\n"
                                     "      |         ^~~\n");
    }
}

// For input from a pipe the place begins with <stdin>, and the expected text ends after the
// message, with no quoted line or caret.
TEST(Warnings, TheCheckReadsStandardInputAndWritesNoProgram) {
    const struct {
        std::string input;
        int status;
        std::string error;
    } cases[] = {
        {program({"DFS,P1,T,", "N9 M300"}), 1,
         "<stdin>:2:4: warning: M30 is matched inside a longer number: 'N9 M300' -> 'N9 M30' [-Wm30-in-number]\n"},
        {program({"DFS,P1,T,", "N9 M30"}), 0, ""},
    };
    for (const auto& c : cases) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // The whole program is written before anything reads it, so it must fit into the pipe's
        // buffer or this call would block. The write end is closed before the start, as the reader
        // sees the end of its input only once no write end is open.
        ASSERT_EQ(::write(pipeEnds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ::close(pipeEnds[1]);
        const Started started = start({"-m", "--check", "-"}, pipeEnds[0]);
        ::close(pipeEnds[0]);
        EXPECT_EQ(started.status, c.status);
        // A conversion of - would put the program on standard output; the check must leave it
        // empty.
        EXPECT_EQ(started.output, "");
        EXPECT_EQ(started.error, c.error);
    }
}

}  // namespace
