// The terminal the program works on and the terminal it leaves behind:
// whole progress lines and a hidden cursor during the work, every signal
// that ends the program handing the terminal back first, the shell's prompt
// on a line of its own, no typed-ahead key reaching the shell, and the
// user's earlier lines kept in the scrollback.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "e2e/ConverterOnTerminal.h"
#include "e2e/ScreenTexts.h"

using namespace ScreenTexts;

namespace {

constexpr std::chrono::milliseconds workPatience{90000};
constexpr const char* bigInput = "big.iso";
constexpr const char* bigOutput = "big.sim";

// A program of plain blocks, long enough for seconds of work.
std::string programOf(int blocks) {
    std::string program = "%\r\n";
    program.reserve(static_cast<std::size_t>(blocks) * 16);
    for (int block = 1; block <= blocks; ++block) program += "N" + std::to_string(block % 10000) + " G1 X5 Z-2\r\n";
    return program;
}

// Row 15 during a conversion: blank, or a whole progress line, whose bar
// and percentage agree and after which nothing stands.
testing::AssertionResult wholeProgressRow(const ScreenCapture& screen) {
    const std::string row = screen.row(progressRow);
    if (row == std::string(ScreenCapture::columns, ' ')) return testing::AssertionSuccess();
    int dark = 0;
    while (dark < 20 && screen.textAt(progressRow, progressBarColumn + dark, 1) == "▓") ++dark;
    std::string expected = std::string(20, ' ') + "    ";
    for (int cell = 0; cell < 20; ++cell) expected += cell < dark ? "▓" : "░";
    expected += " " + std::to_string(dark * 5) + " %";
    if (ScreenCapture::padded(expected) == row) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "a torn progress line:\n" << screen.picture();
}

}  // namespace

TEST(ALongConversion, ShowsOnlyWholeProgressLinesAndHidesTheCursorWhileItWorks) {
    ConverterOnTerminal converter;
    converter.work().write(bigInput, programOf(3000000));
    ASSERT_TRUE(converter.answer(bigInput, "n"));

    int looks = 0;
    int looksAtWork = 0;
    const auto deadline = std::chrono::steady_clock::now() + workPatience;
    for (;;) {
        const ScreenCapture screen = converter.terminal().capture();
        if (showsFinalMessage(screen, bigOutput)) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no final message; the screen:\n" << screen.picture();
        ++looks;
        if (!showsTitleBox(screen)) continue;  // the dialogue's own rows not drawn yet
        ASSERT_TRUE(wholeProgressRow(screen));
        if (screen.cursorRow() != subprogramRow) {
            // The reply has been taken: the program is at work.
            ++looksAtWork;
            EXPECT_FALSE(screen.cursorVisible()) << screen.picture();
        }
    }
    EXPECT_GT(looksAtWork, 5) << "the conversion was over before it could be watched (" << looks << " looks)";
    ASSERT_TRUE(converter.endsWithStatus(0));
    EXPECT_TRUE(converter.terminal().capture().cursorVisible());
}

namespace {

struct EndingSignal {
    const char* name;
    int number;
    const char* key;  // the terminal's key that sends it, or nullptr for kill
};

void PrintTo(const EndingSignal& value, std::ostream* out) {
    *out << value.name;
}

class ATerminatingSignalAtAPrompt : public testing::TestWithParam<EndingSignal> {};

}  // namespace

TEST_P(ATerminatingSignalAtAPrompt, RestoresTheTerminalAndEndsTheProgramByThatSignal) {
    const EndingSignal& signal = GetParam();
    ConverterOnTerminal converter;
    ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
    converter.terminal().type("part");
    ASSERT_TRUE(converter.see(
        "typed name", [](const ScreenCapture& screen) { return screen.shows(fileNameRow, fileNameColumn, "part"); }));

    if (signal.key != nullptr)
        converter.terminal().press(signal.key);
    else
        ASSERT_TRUE(converter.program().sendSignal(signal.number));

    ASSERT_TRUE(converter.endsWithStatus(128 + signal.number));
    EXPECT_TRUE(converter.terminalModesRestored());
    const ScreenCapture after = converter.terminal().capture();
    EXPECT_TRUE(showsTitleBox(after) && after.shows(fileNameRow, fileNameColumn, "part")) << after.picture();
    EXPECT_TRUE(after.cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ATerminatingSignalAtAPrompt,
    testing::Values(EndingSignal{"CtrlBackslash", SIGQUIT, "C-\\"}, EndingSignal{"Sigquit", SIGQUIT, nullptr},
                    EndingSignal{"Sigabrt", SIGABRT, nullptr}, EndingSignal{"Sigusr1", SIGUSR1, nullptr},
                    EndingSignal{"Sigusr2", SIGUSR2, nullptr}, EndingSignal{"Sigalrm", SIGALRM, nullptr},
                    EndingSignal{"Sigpipe", SIGPIPE, nullptr}, EndingSignal{"Sigxcpu", SIGXCPU, nullptr},
                    EndingSignal{"Sigxfsz", SIGXFSZ, nullptr}, EndingSignal{"Sigvtalrm", SIGVTALRM, nullptr},
                    EndingSignal{"Sigprof", SIGPROF, nullptr}, EndingSignal{"Sigio", SIGIO, nullptr},
                    EndingSignal{"Sigpwr", SIGPWR, nullptr}, EndingSignal{"Sigsegv", SIGSEGV, nullptr},
                    EndingSignal{"Sigsys", SIGSYS, nullptr}, EndingSignal{"Sigrtmin", SIGRTMIN, nullptr}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TheShellAfterTheProgram, StartsItsPromptInColumnOneAfterCtrlC) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    ASSERT_TRUE(converter.launchFromShell());
    converter.terminal().type("half");
    ASSERT_TRUE(converter.see(
        "typed name", [](const ScreenCapture& screen) { return screen.shows(fileNameRow, fileNameColumn, "half"); }));
    converter.terminal().press("C-c");
    // bash ends the line of a job that SIGINT ended: its prompt comes on
    // the row after the one the program left the cursor on.
    EXPECT_TRUE(converter.see("shell prompt below the reply, after a blank row", [](const ScreenCapture& screen) {
        return screen.shows(fileNameRow, fileNameColumn, "half") &&
               screen.row(fileNameRow + 1) == ScreenCapture::padded("") &&
               screen.shows(fileNameRow + 2, 1, ConverterOnTerminal::shellPrompt) &&
               screen.cursorRow() == fileNameRow + 2 && screen.cursorVisible();
    }));
}

// After a failed run the dialogue starts again with the message and the
// hint still on rows 15 and 16; the shell must continue below them and
// leave every row the program showed as it was.
TEST(TheShellAfterTheProgram, ContinuesBelowTheMessageAndTheHintOfAFailedRun) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    ASSERT_EQ(::mkdir((converter.work() / "adir").c_str(), 0755), 0);
    ASSERT_TRUE(converter.launchFromShell());
    ASSERT_TRUE(converter.answer("adir", "n"));
    const auto restarted = [](const ScreenCapture& screen) {
        return awaitsFileName(screen) && screen.shows(exitHintRow, exitHintColumn, exitHint);
    };
    ASSERT_TRUE(converter.see("the dialogue again under the hint", restarted));
    const ScreenCapture before = converter.terminal().capture();

    converter.terminal().press("C-c");
    ASSERT_TRUE(converter.see("shell prompt below the hint", [](const ScreenCapture& screen) {
        return screen.contains(ConverterOnTerminal::shellPrompt) && screen.cursorRow() > exitHintRow;
    }));
    const ScreenCapture after = converter.terminal().capture();
    for (int row = 1; row <= exitHintRow; ++row) EXPECT_EQ(after.row(row), before.row(row)) << "row " << row;
}

TEST(TheShellAfterTheProgram, NeverGetsTheKeysTypedDuringTheConversion) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    converter.work().write(bigInput, programOf(1000000));
    ASSERT_TRUE(converter.launchFromShell());
    ASSERT_TRUE(converter.answer(bigInput, "n"));
    ASSERT_TRUE(converter.see("progress line", showsProgress, workPatience));
    converter.terminal().type("echo leak-$((6*7))");
    converter.terminal().press("Enter");

    ASSERT_TRUE(converter.see(
        "shell prompt after the final message",
        [](const ScreenCapture& screen) {
            return showsFinalMessage(screen, bigOutput) && screen.contains(ConverterOnTerminal::shellPrompt);
        },
        workPatience));
    converter.terminal().type("echo done-$((2+3))");
    converter.terminal().press("Enter");
    ASSERT_TRUE(
        converter.see("the shell's answer", [](const ScreenCapture& screen) { return screen.contains("done-5"); }));
    EXPECT_FALSE(converter.terminal().capture().contains("leak-")) << converter.terminal().capture().picture();
}

TEST(TheShellAfterTheProgram, KeepsTheLinesItShowedBeforeTheProgramInItsScrollback) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    ASSERT_TRUE(converter.see(
        "shell prompt", [](const ScreenCapture& screen) { return screen.contains(ConverterOnTerminal::shellPrompt); }));
    converter.terminal().type("for i in $(seq 1 30); do echo mark-$i; done");
    converter.terminal().press("Enter");
    ASSERT_TRUE(converter.see("the marks", [](const ScreenCapture& screen) { return screen.contains("mark-30"); }));
    ASSERT_TRUE(converter.launchFromShell());

    const std::string history = converter.terminal().history();
    for (const char* mark : {"mark-1\n", "mark-12\n", "mark-30\n"})
        EXPECT_NE(history.find(mark), std::string::npos) << mark << " is not in the scrollback:\n" << history;
}

namespace {

// The shell's lines before the program, each naming its number.
testing::AssertionResult showMarks(ConverterOnTerminal& converter) {
    auto prompt = converter.see(
        "shell prompt", [](const ScreenCapture& screen) { return screen.contains(ConverterOnTerminal::shellPrompt); });
    if (!prompt) return prompt;
    converter.terminal().type("for i in $(seq 1 30); do echo mark-$i; done");
    converter.terminal().press("Enter");
    return converter.see("the marks", [](const ScreenCapture& screen) { return screen.contains("mark-30"); });
}

testing::AssertionResult keptInTheScrollback(ConverterOnTerminal& converter, std::initializer_list<const char*> lines) {
    const std::string history = converter.terminal().history();
    for (const char* line : lines) {
        if (history.find(std::string(line) + "\n") == std::string::npos) {
            return testing::AssertionFailure() << line << " is not in the scrollback:\n" << history;
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace

// A terminal that grows pulls lines back from its scrollback above the
// screen; the repaint paints the screen below them and leaves them alone,
// and shrinking again puts them back into the scrollback.
TEST(TheShellAfterTheProgram, KeepsItsLinesInTheScrollbackAcrossAResize) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    ASSERT_TRUE(showMarks(converter));
    ASSERT_TRUE(converter.launchFromShell());
    converter.terminal().resize(40, 80);
    converter.terminal().resize(25, 80);
    ASSERT_TRUE(converter.see("the screen repainted at the old size", [](const ScreenCapture& screen) {
        return awaitsFileName(screen) && !screen.contains("mark-");
    }));
    EXPECT_TRUE(keptInTheScrollback(converter, {"mark-1", "mark-20", "mark-29", "mark-30"}));
}

// After Ctrl-Z the shell writes its own lines; `fg` repaints the screen in
// place over them, and neither the user's lines nor the screen are copied
// into the scrollback.
TEST(TheShellAfterTheProgram, KeepsItsLinesInTheScrollbackAcrossCtrlZAndFg) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    ASSERT_TRUE(showMarks(converter));
    ASSERT_TRUE(converter.launchFromShell());
    converter.terminal().press("C-z");
    ASSERT_TRUE(converter.see("shell's report of the stopped job", [](const ScreenCapture& screen) {
        return screen.contains("Stopped") && screen.contains(ConverterOnTerminal::shellPrompt);
    }));
    converter.terminal().type("echo between-$((6*7))");
    converter.terminal().press("Enter");
    ASSERT_TRUE(
        converter.see("the shell's answer", [](const ScreenCapture& screen) { return screen.contains("between-42"); }));
    converter.terminal().type("fg");
    converter.terminal().press("Enter");
    ASSERT_TRUE(converter.see("the screen repainted", [](const ScreenCapture& screen) {
        return awaitsFileName(screen) && !screen.contains("between-42");
    }));
    EXPECT_TRUE(keptInTheScrollback(converter, {"mark-1", "mark-30"}));
    const std::string history = converter.terminal().history();
    EXPECT_EQ(history.find(titleText), std::string::npos) << "the screen was copied:\n" << history;
}
