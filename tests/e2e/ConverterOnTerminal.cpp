/*
 * Plays the operator at a terminal: it starts the program in a tmux pane, directly or from a
 * shell, types replies and judges what the screen shows. Each step waits for its prompt before it
 * types, so keys do not arrive ahead of the question. Steps give back assertion results whose
 * failures carry the screen where that helps. A start from the shell needs launchFromShell before
 * answer.
 */
#include "e2e/ConverterOnTerminal.h"

#include <fstream>
#include <iterator>

#include "e2e/ScreenTexts.h"

namespace {

// A shell start gets an interactive bash without startup files and with a fixed prompt, so the
// prompt can be recognised on any machine; the history file keeps nothing of what is typed.
std::string paneCommandFor(ConverterOnTerminal::Start start, const ProgramInPane& program) {
    if (start != ConverterOnTerminal::Start::FromShell) return program.paneCommand();
    return std::string("exec env PS1='") + ConverterOnTerminal::shellPrompt +
           "' HISTFILE=/dev/null bash --norc --noprofile -i";
}

// Whole seconds, rounded down: 1500 ms reads "1 s".
std::string seconds(std::chrono::milliseconds limit) {
    return std::to_string(limit.count() / 1000) + " s";
}

}  // namespace

// The pane's command is built from program_ and its directory from work_, so both must be declared
// before terminal_: members are initialised in order of declaration.
ConverterOnTerminal::ConverterOnTerminal(Start start, int historyLimit)
    : program_(start == Start::InASessionOfItsOwn),
      terminal_(work_.path(), paneCommandFor(start, program_), historyLimit) {}

testing::AssertionResult ConverterOnTerminal::see(const std::string& what, const TmuxSession::Condition& condition,
                                                  std::chrono::milliseconds limit) {
    // Checked first, so that a missing server is not reported as a missing text.
    if (!terminal_.started()) return testing::AssertionFailure() << "the tmux server did not start";
    if (terminal_.waitUntil(condition, limit)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no " << what << " within " << seconds(limit) << "; the screen:\n"
                                       << terminal_.lastCapture().picture();
}

testing::AssertionResult ConverterOnTerminal::launchFromShell() {
    // Typing begins only once the shell shows that it is ready to read.
    auto prompt = see("shell prompt", [](const ScreenCapture& screen) { return screen.contains(shellPrompt); });
    if (!prompt) return prompt;
    terminal_.type(program_.shellCommandLine());
    terminal_.press("Enter");
    return see("file-name prompt", ScreenTexts::awaitsFileName);
}

// Returns as soon as the second reply is sent, without waiting for its effect; callers follow with
// see or endsWithStatus.
testing::AssertionResult ConverterOnTerminal::answer(const std::string& name, const std::string& mode) {
    auto first = see("file-name prompt", ScreenTexts::awaitsFileName);
    if (!first) return first;
    terminal_.type(name);
    terminal_.press("Enter");
    auto second = see("subprogram prompt", ScreenTexts::awaitsSubprogramAnswer);
    if (!second) return second;
    terminal_.type(mode);
    terminal_.press("Enter");
    return testing::AssertionSuccess();
}

testing::AssertionResult ConverterOnTerminal::endsWithStatus(int expected, std::chrono::milliseconds limit) {
    const auto status = program_.waitForStatus(limit);
    // An empty status, meaning the limit passed, equals no expected number and so falls through to
    // the failure.
    if (status == expected) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    if (status)
        failure << "exit status " << *status << ", not " << expected;
    else
        // Whether the program itself hangs, or the script that notes its status.
        failure << "still running after " << seconds(limit) << " ("
                << (program_.state() == 0 ? std::string("the program has ended")
                                          : std::string("the program's state: ") + program_.state())
                << ")";
    return failure << "; the screen:\n" << terminal_.capture().picture();
}

testing::AssertionResult ConverterOnTerminal::terminalModesRestored() const {
    const std::string before = program_.modesBefore(), after = program_.modesAfter();
    // Without this check, two empty notes would compare equal and pass as restored.
    if (before.empty()) return testing::AssertionFailure() << "the modes before the program were not noted";
    if (after != before) return testing::AssertionFailure() << "modes before: " << before << "modes after: " << after;
    return testing::AssertionSuccess();
}

void ConverterOnTerminal::copyFixture(const std::string& fixtureName, const std::string& name) {
    work_.write(name, fixture(fixtureName));
}

std::string ConverterOnTerminal::fixture(const std::string& name) {
    // Binary mode keeps the CR LF line ends byte for byte. A fixture that cannot be opened yields
    // an empty string, not an error.
    std::ifstream file(std::string(CC300_FIXTURES) + "/programs/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}
