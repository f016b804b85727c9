// The program as a job of an interactive shell that is not in the
// foreground: it never touches the terminal from the background, so that
// `kill %1` (SIGTERM, then SIGCONT) ends it at once instead of leaving it
// stopped again by the terminal, and the shell's terminal modes stay as
// they were.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/ConverterOnTerminal.h"
#include "e2e/ScreenTexts.h"

using namespace ScreenTexts;

namespace {

// Generous: the program acts within 0.1 s, the rest is a loaded machine.
constexpr std::chrono::milliseconds endPatience{1000};

// The command run by the shell, seen done by its mark; each mark is used
// once in a test, so that an earlier answer still on the screen is not
// taken for this one.
testing::AssertionResult shellAnswers(ConverterOnTerminal& converter, const std::string& command,
                                      const std::string& mark) {
    converter.terminal().type(command + " && echo " + mark + "-$((6*7))");
    converter.terminal().press("Enter");
    return converter.see(mark, [&mark](const ScreenCapture& screen) { return screen.contains(mark + "-42"); });
}

// `kill %1` typed into the shell, and the program gone soon after.
testing::AssertionResult killOfTheJobEndsIt(ConverterOnTerminal& converter) {
    converter.terminal().type("kill %1");
    converter.terminal().press("Enter");
    const auto sent = std::chrono::steady_clock::now();
    if (!converter.program().waitUntilGone(std::chrono::seconds(10))) {
        return testing::AssertionFailure() << "still there after kill %1; the screen:\n"
                                           << converter.terminal().capture().picture();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    if (took > endPatience) return testing::AssertionFailure() << "gone only after " << took.count() << " ms";
    return testing::AssertionSuccess();
}

// The shell's prompt shown, and the terminal's modes noted for
// `modesUnchanged`.
testing::AssertionResult modesNotedAtThePrompt(ConverterOnTerminal& converter) {
    auto prompted = converter.see(
        "shell prompt", [](const ScreenCapture& screen) { return screen.contains(ConverterOnTerminal::shellPrompt); });
    if (!prompted) return prompted;
    return shellAnswers(converter, "stty -g > modes-before", "noted");
}

testing::AssertionResult modesUnchanged(ConverterOnTerminal& converter) {
    auto noted = shellAnswers(converter, "stty -g > modes-after", "compared");
    if (!noted) return noted;
    const std::string before = converter.work().read("modes-before");
    const std::string after = converter.work().read("modes-after");
    if (before.empty() || before != after) {
        return testing::AssertionFailure() << "modes before: " << before << "modes after: " << after;
    }
    return testing::AssertionSuccess();
}

}  // namespace

TEST(ABackgroundJob, StartedWithAnAmpersandEndsAtOnceOnKill) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    ASSERT_TRUE(modesNotedAtThePrompt(converter));
    converter.terminal().type(converter.program().shellCommandLine() + " &");
    converter.terminal().press("Enter");
    // It waits, stopped, to be brought to the foreground.
    ASSERT_TRUE(converter.program().waitUntilStopped()) << converter.terminal().capture().picture();

    EXPECT_TRUE(killOfTheJobEndsIt(converter));
    EXPECT_FALSE(converter.terminal().capture().contains(titleText)) << "drawn from the background";
    EXPECT_TRUE(modesUnchanged(converter));
}

TEST(ABackgroundJob, StoppedAndContinuedInTheBackgroundEndsAtOnceOnKill) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    ASSERT_TRUE(modesNotedAtThePrompt(converter));
    ASSERT_TRUE(converter.launchFromShell());
    converter.terminal().press("C-z");
    ASSERT_TRUE(converter.program().waitUntilStopped());
    ASSERT_TRUE(converter.see("shell's report of the stopped job", [](const ScreenCapture& screen) {
        return screen.contains("Stopped") && screen.contains(ConverterOnTerminal::shellPrompt);
    }));
    // Continued in the background, it waits for a key there and so stops
    // again; the continue that follows the SIGTERM must not stop it anew.
    ASSERT_TRUE(shellAnswers(converter, "bg", "continued"));
    ASSERT_TRUE(converter.program().waitUntilStopped());

    EXPECT_TRUE(killOfTheJobEndsIt(converter));
    EXPECT_TRUE(modesUnchanged(converter));
}

TEST(ABackgroundJob, StoppedByCtrlZEndsAtOnceOnKill) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    ASSERT_TRUE(modesNotedAtThePrompt(converter));
    ASSERT_TRUE(converter.launchFromShell());
    converter.terminal().press("C-z");
    ASSERT_TRUE(converter.program().waitUntilStopped());

    EXPECT_TRUE(killOfTheJobEndsIt(converter));
    EXPECT_TRUE(modesUnchanged(converter));
}

// Back in the foreground after a while in the background, the program
// takes the terminal again: the screen whole, the typed part of the
// answer kept, the keys read as before.
TEST(ABackgroundJob, BroughtBackToTheForegroundGoesOnAsBefore) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
    converter.copyFixture("flange.iso", "flange.iso");
    ASSERT_TRUE(converter.launchFromShell());
    converter.terminal().type("flan");
    ASSERT_TRUE(converter.see(
        "typed name", [](const ScreenCapture& screen) { return screen.shows(fileNameRow, fileNameColumn, "flan"); }));
    converter.terminal().press("C-z");
    ASSERT_TRUE(converter.program().waitUntilStopped());
    ASSERT_TRUE(shellAnswers(converter, "bg", "continued"));
    converter.terminal().type("fg");
    converter.terminal().press("Enter");
    ASSERT_TRUE(converter.see("the screen again, with the typed part", [](const ScreenCapture& screen) {
        return showsTitleBox(screen) && screen.shows(fileNameRow, promptColumn, fileNamePrompt + "flan") &&
               !screen.contains("continued-42") && screen.cursorRow() == fileNameRow &&
               screen.cursorColumn() == fileNameColumn + 4;
    }));
    converter.terminal().type("ge.iso");
    converter.terminal().press("Enter");
    EXPECT_TRUE(converter.see("subprogram prompt", awaitsSubprogramAnswer));
    converter.terminal().press("C-c");
    EXPECT_TRUE(converter.program().waitUntilGone(std::chrono::seconds(10)));
}
