#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/ProgramInPane.h"
#include "e2e/TestDirectory.h"
#include "e2e/TmuxSession.h"

// One test's converter on a terminal of its own: a fresh working directory,
// and the program watched in an 80x25 tmux pane started in it, either
// directly or from an interactive shell with job control. Everything is
// taken down when it goes, also when the test fails half-way.
class ConverterOnTerminal {
public:
    // InASessionOfItsOwn: directly, but by `setsid`, so that the pane's
    // terminal is not the program's controlling terminal.
    enum class Start { Directly, FromShell, InASessionOfItsOwn };
    static constexpr const char* shellPrompt = "e2e$ ";

    explicit ConverterOnTerminal(Start start = Start::Directly, int historyLimit = TmuxSession::defaultHistoryLimit);

    TestDirectory& work() { return work_; }
    ProgramInPane& program() { return program_; }
    TmuxSession& terminal() { return terminal_; }

    // Waits until the screen shows `what`; a failure carries the screen.
    testing::AssertionResult see(const std::string& what, const TmuxSession::Condition& condition,
                                 std::chrono::milliseconds limit = TmuxSession::patience);
    // Types the command line that starts the program into the shell.
    testing::AssertionResult launchFromShell();
    // Answers both prompts, each once it is shown: the name, then Y or N.
    testing::AssertionResult answer(const std::string& name, const std::string& mode);
    // The program's exit status, waited for; a failure carries the screen.
    testing::AssertionResult endsWithStatus(int expected, std::chrono::milliseconds limit = TmuxSession::patience);

    // Whether the terminal's modes after the program are those before it.
    testing::AssertionResult terminalModesRestored() const;

    // A program from the shared fixtures, copied into the working directory.
    void copyFixture(const std::string& fixture, const std::string& name);
    static std::string fixture(const std::string& name);

private:
    TestDirectory work_;
    ProgramInPane program_;
    TmuxSession terminal_;  // last, so that it goes first: the server before the rest
};
