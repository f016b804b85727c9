// The terminal the dialogue finds: one that cannot show the screen is told
// so, with a word on batch mode, before anything is drawn; resizes repaint
// the screen where it stands and copy nothing into the scrollback; a
// screen that cannot be written ends the program as a failed write does.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/ConverterOnTerminal.h"
#include "e2e/ScreenTexts.h"
#include "e2e/Waiting.h"

using namespace ScreenTexts;

namespace {

struct UnfitTerminal {
    const char* name;
    const char* setup;  // shell commands run in the pane before the program
    const char* said;   // a part of the message
};

void PrintTo(const UnfitTerminal& value, std::ostream* out) {
    *out << value.name;
}

class AnUnfitTerminal : public testing::TestWithParam<UnfitTerminal> {};

}  // namespace

TEST_P(AnUnfitTerminal, IsToldToUseBatchModeBeforeAnythingIsDrawn) {
    const UnfitTerminal& c = GetParam();
    TestDirectory work;
    ProgramInPane program;
    TmuxSession terminal(work.path(), std::string(c.setup) + "; " + program.paneCommand());
    ASSERT_TRUE(terminal.started());
    EXPECT_EQ(program.waitForStatus(ProgramInPane::patience), 1);
    ASSERT_TRUE(terminal.waitUntil([&c](const ScreenCapture& screen) {
        return screen.contains("batch mode") && screen.contains(c.said);
    })) << terminal.lastCapture().picture();
    EXPECT_FALSE(terminal.lastCapture().contains(titleFrame));
    EXPECT_EQ(program.modesAfter(), program.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnUnfitTerminal,
                         testing::Values(UnfitTerminal{"Dumb", "export TERM=dumb", "\"dumb\""},
                                         UnfitTerminal{"Unset", "unset TERM", "TERM is not set"},
                                         UnfitTerminal{"Unknown", "export TERM=no-such-terminal",
                                                       "\"no-such-terminal\" (TERM)"},
                                         UnfitTerminal{"SmallWindow", "stty rows 10 cols 40", "40x10"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

namespace {

struct ColourCase {
    const char* name;
    const char* setup;  // shell commands run in the pane before the program
    bool coloured;
};

void PrintTo(const ColourCase& value, std::ostream* out) {
    *out << value.name;
}

class TheScreensColours : public testing::TestWithParam<ColourCase> {};

}  // namespace

// Light grey on black where the terminal has colours and nobody refused
// them; the terminal's own colours otherwise.
TEST_P(TheScreensColours, FollowTheTerminalAndNoColor) {
    const ColourCase& c = GetParam();
    TestDirectory work;
    ProgramInPane program;
    TmuxSession terminal(work.path(), std::string(c.setup) + "; " + program.paneCommand());
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitUntil(showsTitleBox)) << terminal.lastCapture().picture();
    const std::string styled = terminal.styledScreen();
    // tmux writes a cell's light grey and black as SGR 37 and 40.
    const std::regex grey(R"(\x1b\[([0-9;]*;)?37[;m])");
    const std::regex black(R"(\x1b\[([0-9;]*;)?40[;m])");
    const bool coloured = std::regex_search(styled, grey) && std::regex_search(styled, black);
    EXPECT_EQ(coloured, c.coloured) << styled;
    program.sendSignal(SIGTERM);
    EXPECT_EQ(program.waitForStatus(ProgramInPane::patience), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Colours, TheScreensColours,
                         testing::Values(ColourCase{"ColourTerminal", "unset NO_COLOR", true},
                                         ColourCase{"NoColorSet", "export NO_COLOR=1", false},
                                         ColourCase{"NoColorEmpty", "export NO_COLOR=", true},
                                         ColourCase{"TerminalWithoutColours", "unset NO_COLOR; export TERM=xterm-mono",
                                                    false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AWindowMadeTooSmall, ShowsANoticeUntilItIsLargeEnoughAgain) {
    ConverterOnTerminal converter;
    ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
    converter.terminal().resize(10, 40);
    ASSERT_TRUE(converter.see("the notice", [](const ScreenCapture& screen) {
        return screen.contains("The window is 40x10") && !screen.contains(titleFrame);
    }));
    converter.terminal().type("flange.iso");
    converter.terminal().resize(25, 80);
    ASSERT_TRUE(converter.see("the dialogue again, with what was typed", [](const ScreenCapture& screen) {
        return showsTitleBox(screen) && screen.shows(fileNameRow, fileNameColumn, "flange.iso") &&
               !screen.contains("The window is");
    }));
    converter.terminal().press("C-c");
    EXPECT_TRUE(converter.endsWithStatus(130));
}

namespace {

struct Repaints {
    const char* name;
    // The sizes the window is given in turn, 100 times in all, before it
    // is 80x25 again; none: 100 SIGWINCH without a change of size.
    std::vector<std::pair<int, int>> sizes;
};

void PrintTo(const Repaints& value, std::ostream* out) {
    *out << value.name;
}

class ManyRepaints : public testing::TestWithParam<Repaints> {};

}  // namespace

// Heights and widths that change what the terminal keeps above the screen:
// growing pulls lines back from the scrollback, shrinking pushes them back;
// a SIGWINCH without a change repaints in place. The history holds little
// more than the marks: a copy of the screen would push them out. tmux gives
// the pane each new size at once but tells the program only up to a quarter
// of a second later, so amid the resizes the repaints reach a terminal of
// another size than the program was told.
TEST_P(ManyRepaints, LeaveTheScrollbackAsItWas) {
    const Repaints& c = GetParam();
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell, 50);
    ASSERT_TRUE(converter.see(
        "shell prompt", [](const ScreenCapture& screen) { return screen.contains(ConverterOnTerminal::shellPrompt); }));
    converter.terminal().type("for i in $(seq 1 30); do echo mark-$i; done");
    converter.terminal().press("Enter");
    ASSERT_TRUE(converter.see("the marks", [](const ScreenCapture& screen) { return screen.contains("mark-30"); }));
    ASSERT_TRUE(converter.launchFromShell());
    converter.terminal().type("part");
    ASSERT_TRUE(converter.see(
        "typed name", [](const ScreenCapture& screen) { return screen.shows(fileNameRow, fileNameColumn, "part"); }));
    const std::string before = converter.terminal().history();

    for (std::size_t repaint = 0; repaint < 100; ++repaint) {
        if (c.sizes.empty()) {
            ASSERT_TRUE(converter.program().sendSignal(SIGWINCH));
        } else {
            const auto& [rows, columns] = c.sizes[repaint % c.sizes.size()];
            converter.terminal().resize(rows, columns);
        }
    }
    if (!c.sizes.empty()) converter.terminal().resize(25, 80);
    const auto dialogueInPlace = [](const ScreenCapture& screen) {
        return showsTitleBox(screen) && screen.shows(fileNameRow, fileNameColumn, "part") &&
               screen.cursorRow() == fileNameRow && screen.cursorColumn() == fileNameColumn + 4;
    };
    ASSERT_TRUE(converter.see("the dialogue where it stood", dialogueInPlace));
    // The last resize may still be repainting: the history is looked at
    // until it is what it was, or the limit has passed.
    std::string after;
    pollUntil(TmuxSession::patience, [&] {
        after = converter.terminal().history();
        return after == before;
    });
    EXPECT_EQ(after, before) << "the screen:\n" << converter.terminal().capture().picture();
    EXPECT_TRUE(converter.see("the dialogue where it stood, after all", dialogueInPlace));
    EXPECT_EQ(after.find(titleText), std::string::npos) << after;
    converter.terminal().press("C-c");
    EXPECT_TRUE(converter.see("shell prompt after the program", [](const ScreenCapture& screen) {
        return screen.contains(ConverterOnTerminal::shellPrompt) && screen.cursorRow() > fileNameRow;
    }));
}

INSTANTIATE_TEST_SUITE_P(AtAPrompt, ManyRepaints,
                         testing::Values(Repaints{"Resizes", {{30, 80}, {25, 100}, {40, 90}, {25, 80}, {27, 120}}},
                                         Repaints{"HeightsAlone", {{30, 80}, {40, 80}, {25, 80}, {35, 80}}},
                                         Repaints{"SignalsWithoutAChange", {}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

namespace {

struct FailedScreen {
    const char* name;
    const char* command;  // run by bash with the program as $0
    const char* printed;  // what the shell prints: the program's status
    const char* errors;
};

void PrintTo(const FailedScreen& value, std::ostream* out) {
    *out << value.name;
}

class AScreenThatCannotBeWritten : public testing::TestWithParam<FailedScreen> {};

}  // namespace

TEST_P(AScreenThatCannotBeWritten, EndsTheProgramAsAFailedWriteDoes) {
    const FailedScreen& c = GetParam();
    TestDirectory work;
    std::string big = "%\r\n";
    for (int block = 0; block < 200000; ++block) big += "N10 G1 X5 Z-2\r\n";
    work.write("big.iso", big);
    ChildRequest request;
    request.arguments = {"bash", "-c", c.command, CC300_PROGRAM};
    request.directory = work.path();
    const ChildOutcome outcome = ChildProcess::run(request);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.output, c.printed);
    EXPECT_EQ(outcome.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, AScreenThatCannotBeWritten,
    testing::Values(FailedScreen{"DiskFull", "printf 'big.iso\\nn\\n' | \"$0\" >/dev/full; echo $?", "1\n",
                                 "cc300to850: write error: disk full\n"},
                    FailedScreen{"Closed", "printf 'big.iso\\nn\\n' | \"$0\" >&-; echo $?", "1\n",
                                 "cc300to850: write error: bad file descriptor\n"},
                    FailedScreen{"ReaderLeft",
                                 "printf 'big.iso\\nn\\n' | \"$0\" | head -c 100 >/dev/null; echo ${PIPESTATUS[1]}",
                                 "141\n", ""},
                    FailedScreen{"ReaderLeftWithSigpipeIgnored",
                                 "trap '' PIPE; printf 'big.iso\\nn\\n' | \"$0\" | head -c 100 >/dev/null; "
                                 "echo ${PIPESTATUS[1]}",
                                 "1\n", "cc300to850: write error: broken pipe\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
