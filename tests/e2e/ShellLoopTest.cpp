// A shell loop over slow conversions stops at the first Ctrl-C, as it does
// for any tool: the program ends by SIGINT itself, so that bash sees the
// signal rather than a status the program chose, and gives up the loop.
// The terminal's modes are as they were before the loop.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "e2e/ConverterOnTerminal.h"
#include "e2e/LongConversion.h"
#include "e2e/ScreenTexts.h"
#include "e2e/ShellQuoting.h"
#include "e2e/SlowInput.h"
#include "e2e/TestDirectory.h"
#include "e2e/TmuxSession.h"
#include "e2e/Waiting.h"

using namespace ScreenTexts;

namespace {

constexpr std::chrono::milliseconds patience{20000};
constexpr std::chrono::milliseconds workPatience{60000};

// The program of the loop's current run has started and is itself (the
// shell that noted its id has become the program).
bool programRuns(const TestDirectory& work) {
    pid_t pid = 0;
    std::ifstream(work / "pid") >> pid;
    if (pid <= 0) return false;
    char target[4096] = {};
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    return length > 0 && std::string(target, static_cast<std::size_t>(length)) == CC300_PROGRAM;
}

struct LoopedRun {
    const char* name;
    // The program's arguments and redirections; the program reads part.iso,
    // a named pipe whose writer sends the start of a program and then waits.
    const char* command;
    bool interactive;  // the dialogue on the terminal, over a long input
};

void PrintTo(const LoopedRun& value, std::ostream* out) {
    *out << value.name;
}

class AShellLoop : public testing::TestWithParam<LoopedRun> {};

}  // namespace

TEST_P(AShellLoop, StopsAtTheFirstCtrlC) {
    const LoopedRun& run = GetParam();
    TestDirectory work;
    std::optional<LongConversion> conversion;
    if (run.interactive) {
        conversion.emplace();
        ASSERT_TRUE(conversion->ready());
        work.write(LongConversion::inputName, conversion->input());
    }
    // The writer runs behind "&" in a shell without job control, where
    // SIGINT is ignored: it is not what stops the loop.
    const std::string writer = run.interactive ? std::string()
                                               : "  mkfifo part.iso\n"
                                                 "  (printf 'N1 G0\\r\\nN2 G1 X'; sleep 15) > part.iso &\n";
    work.write("loop.sh",
               "for run in 1 2 3; do\n"
               "  echo run $run >> runs\n"
               "  rm -f pid part.iso\n" +
                   writer + "  " + slowInputAssignments() + "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
                   shellQuoted(CC300_PROGRAM) + " " + run.command +
                   "\n"
                   "done\n");
    // The watching shell outlives the Ctrl-C that reaches the whole
    // foreground, and notes how the loop ended.
    work.write("watch.sh",
               "trap : INT\n"
               "stty -g > modes-before\n"
               "bash loop.sh\n"
               "echo $? > status-part\n"
               "stty -g > modes-after\n"
               "mv status-part status\n"
               "exec cat > /dev/null\n");
    TmuxSession terminal(work.path(), "exec sh watch.sh");
    ASSERT_TRUE(terminal.started());

    if (run.interactive) {
        ASSERT_TRUE(terminal.waitUntil(awaitsFileName, patience)) << terminal.lastCapture().picture();
        terminal.type(LongConversion::inputName);
        terminal.press("Enter");
        ASSERT_TRUE(terminal.waitUntil(awaitsSubprogramAnswer, patience)) << terminal.lastCapture().picture();
        terminal.type("n");
        terminal.press("Enter");
        ASSERT_TRUE(terminal.waitUntil(showsProgress, workPatience)) << terminal.lastCapture().picture();
    }
    ASSERT_TRUE(pollUntil(patience, [&work] { return programRuns(work); })) << "the first run did not start";
    // Long enough for the program to be at its work, waiting for the pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    terminal.press("C-c");

    ASSERT_TRUE(pollUntil(patience, [&work] { return work.has("status"); })) << "the loop goes on";
    EXPECT_EQ(work.read("status"), "130\n");
    EXPECT_EQ(work.read("runs"), "run 1\n");
    EXPECT_FALSE(work.read("modes-before").empty());
    EXPECT_EQ(work.read("modes-after"), work.read("modes-before"));
    if (run.interactive) {
        EXPECT_TRUE(conversion->isWholeLinePrefix(work.read(LongConversion::outputName)));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AShellLoop,
                         testing::Values(LoopedRun{"BatchMode", "-m part.iso", false},
                                         LoopedRun{"Filter", "-m - < part.iso > part.out", false},
                                         LoopedRun{"InteractiveRun", "", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
