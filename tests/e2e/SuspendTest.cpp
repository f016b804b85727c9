// Ctrl-Z on a real terminal: the program hands the terminal back to the
// shell while it is suspended, and after `fg` the screen is whole again and
// the work goes on as if nothing had happened.
#include <gtest/gtest.h>

#include <string>

#include "e2e/ConverterOnTerminal.h"
#include "e2e/LongConversion.h"
#include "e2e/ScreenTexts.h"

using namespace ScreenTexts;

namespace {

constexpr std::chrono::milliseconds workPatience{60000};

bool showsShellTraces(const ScreenCapture& screen) {
    return screen.contains("Stopped") || screen.contains("alive-42") ||
           screen.contains(ConverterOnTerminal::shellPrompt);
}

// Suspends the program, proves the shell answers, and brings it back.
testing::AssertionResult suspendAndResume(ConverterOnTerminal& converter) {
    converter.terminal().press("C-z");
    auto stopped = converter.see("shell's report of the stopped job", [](const ScreenCapture& screen) {
        return screen.contains("Stopped") && screen.contains(ConverterOnTerminal::shellPrompt);
    });
    if (!stopped) return stopped;
    converter.terminal().type("echo alive-$((6*7))");
    converter.terminal().press("Enter");
    auto answered =
        converter.see("shell's answer", [](const ScreenCapture& screen) { return screen.contains("alive-42"); });
    if (!answered) return answered;
    converter.terminal().type("fg");
    converter.terminal().press("Enter");
    return testing::AssertionSuccess();
}

testing::AssertionResult endsWithStatusZeroInTheShell(ConverterOnTerminal& converter) {
    auto prompt = converter.see("shell prompt after the program", [](const ScreenCapture& screen) {
        return screen.contains(ConverterOnTerminal::shellPrompt);
    });
    if (!prompt) return prompt;
    converter.terminal().type("echo status=$?");
    converter.terminal().press("Enter");
    return converter.see("exit status 0", [](const ScreenCapture& screen) { return screen.contains("status=0"); });
}

}  // namespace

TEST(CtrlZAndFg, AtAPromptKeepTheTypedNameAndRepaintTheWholeScreen) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    converter.copyFixture("flange.iso", "flange.iso");
    ASSERT_TRUE(converter.launchFromShell());
    converter.terminal().type("flan");
    auto dialogue = titleBox();
    dialogue.push_back({fileNameRow, promptColumn, fileNamePrompt + "flan"});
    const auto halfTyped = [&dialogue](const ScreenCapture& screen) {
        return showsExactly(screen, dialogue) && screen.cursorRow() == fileNameRow &&
               screen.cursorColumn() == fileNameColumn + 4;
    };
    ASSERT_TRUE(converter.see("half-typed name", halfTyped));

    ASSERT_TRUE(suspendAndResume(converter));
    ASSERT_TRUE(converter.see("whole screen again, the cursor after the typed part", halfTyped));

    // The keys work as before: the rest of the name completes the reply.
    converter.terminal().type("ge.iso");
    converter.terminal().press("Enter");
    ASSERT_TRUE(converter.see("subprogram prompt", awaitsSubprogramAnswer));
    converter.terminal().type("n");
    converter.terminal().press("Enter");
    ASSERT_TRUE(converter.see(
        "final message", [](const ScreenCapture& screen) { return showsFinalMessage(screen, "flange.sim"); },
        workPatience));
    EXPECT_TRUE(endsWithStatusZeroInTheShell(converter));
    EXPECT_EQ(converter.work().read("flange.sim"), ConverterOnTerminal::fixture("flange.main.sim"));
}

TEST(CtrlZAndFg, DuringTheConversionRepaintTheScreenAndLoseNoLine) {
    const LongConversion conversion;
    ASSERT_TRUE(conversion.ready());
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    converter.work().write(LongConversion::inputName, conversion.input());
    ASSERT_TRUE(converter.launchFromShell());
    ASSERT_TRUE(converter.answer(LongConversion::inputName, "n"));
    ASSERT_TRUE(converter.see("progress line", showsProgress, workPatience));

    ASSERT_TRUE(suspendAndResume(converter));
    ASSERT_TRUE(converter.see("whole screen again", [](const ScreenCapture& screen) {
        return showsTitleBox(screen) &&
               screen.shows(fileNameRow, promptColumn, fileNamePrompt + LongConversion::inputName) &&
               screen.shows(subprogramRow, promptColumn, subprogramPrompt + "n") && showsProgress(screen) &&
               !showsShellTraces(screen);
    }));

    ASSERT_TRUE(converter.see(
        "final message",
        [](const ScreenCapture& screen) { return showsFinalMessage(screen, LongConversion::outputName); },
        workPatience));
    EXPECT_TRUE(endsWithStatusZeroInTheShell(converter));
    EXPECT_TRUE(converter.work().read(LongConversion::outputName) == conversion.fullOutput())
        << "the output differs from that of an uninterrupted conversion";
}

// Started where no shell can resume it (the pane's own session, without job
// control), the program cannot be stopped; Ctrl-Z must then leave it as it
// was, keys and all, instead of the terminal in the shell's modes under a
// program that still runs.
// The stop is refused for such a process group and no continue follows, so
// the program must put the raw modes back itself once the stop returns.
TEST(CtrlZ, WhereNothingCanStopTheProgramLeavesTheKeysWorking) {
    ConverterOnTerminal converter;
    converter.copyFixture("flange.iso", "flange.iso");
    ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
    converter.terminal().type("fla");
    converter.terminal().press("C-z");
    converter.terminal().type("x");
    ASSERT_TRUE(converter.see(
        "typed x", [](const ScreenCapture& screen) { return screen.shows(fileNameRow, fileNameColumn, "flax"); }));
    // Esc takes back everything typed, which only the program itself can do.
    converter.terminal().press("Escape");
    auto dialogue = titleBox();
    dialogue.push_back({fileNameRow, promptColumn, fileNamePrompt});
    EXPECT_TRUE(converter.see("typed name taken back", [&dialogue](const ScreenCapture& screen) {
        return showsExactly(screen, dialogue) && screen.cursorRow() == fileNameRow &&
               screen.cursorColumn() == fileNameColumn;
    }));
    converter.terminal().press("C-c");
    EXPECT_TRUE(converter.endsWithStatus(130));
    EXPECT_TRUE(converter.terminalModesRestored());
}
