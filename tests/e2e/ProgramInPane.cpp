#include "e2e/ProgramInPane.h"

#include <signal.h>

#include <fstream>
#include <thread>

#include "e2e/ShellQuoting.h"
#include "e2e/SlowInput.h"
#include "e2e/Waiting.h"

ProgramInPane::ProgramInPane(bool ownSession) : ownSession_(ownSession) {
    // The traps keep the script alive through the signals that reach the
    // whole foreground of the terminal; the program starts with the default
    // handling all the same, since a trapped signal is reset on exec.
    // At the end `cat` holds the pane open, and ends with the terminal.
    notes_.write("watch.sh",
                 "trap : INT TERM HUP TSTP QUIT\n"
                 "stty -g > " +
                     shellQuoted(notes_ / "modes-before") + "\n" + shellCommandLine() +
                     "\n"
                     "status=$?\n"
                     "stty -g > " +
                     shellQuoted(notes_ / "modes-after") +
                     " 2>/dev/null\n"
                     "echo $status > " +
                     shellQuoted(notes_ / "status-part") +
                     "\n"
                     "mv " +
                     shellQuoted(notes_ / "status-part") + " " + shellQuoted(notes_ / "status") +
                     "\n"
                     "exec cat > /dev/null\n");
}

ProgramInPane::~ProgramInPane() {
    if (!pid(std::chrono::milliseconds(0))) return;
    if (!pollUntil(patience, [this] { return state() == 0; })) ::kill(*pid_, SIGKILL);
}

std::string ProgramInPane::paneCommand() const {
    return "exec sh " + shellQuoted(notes_ / "watch.sh");
}

std::string ProgramInPane::shellCommandLine() const {
    return slowInputAssignments() + (ownSession_ ? "setsid -w " : "") +
           "sh -c 'echo $$ > \"$1\"; exec \"$2\"' program " + shellQuoted(notes_ / "pid") + " " +
           shellQuoted(CC300_PROGRAM);
}

std::optional<pid_t> ProgramInPane::pid(std::chrono::milliseconds limit) {
    if (pid_) return pid_;
    pollUntil(limit, [this] {
        pid_t noted = 0;
        std::ifstream(notes_ / "pid") >> noted;
        if (noted > 0) pid_ = noted;
        return pid_.has_value();
    });
    return pid_;
}

bool ProgramInPane::sendSignal(int signal) {
    const auto known = pid();
    return known && ::kill(*known, signal) == 0;
}

bool ProgramInPane::isStopped() {
    return state() == 'T';
}

bool ProgramInPane::waitUntilStopped(std::chrono::milliseconds limit) {
    return pollUntil(limit, [this] { return isStopped(); });
}

bool ProgramInPane::waitUntilGone(std::chrono::milliseconds limit) {
    return pid() && pollUntil(limit, [this] { return state() == 0; });
}

std::optional<int> ProgramInPane::waitForStatus(std::chrono::milliseconds limit) {
    std::optional<int> status;
    pollUntil(limit, [this, &status] {
        int noted = -1;
        if (std::ifstream(notes_ / "status") >> noted) status = noted;
        return status.has_value();
    });
    return status;
}

std::string ProgramInPane::modesBefore() const {
    return notes_.read("modes-before");
}

std::string ProgramInPane::modesAfter() const {
    return notes_.read("modes-after");
}

char ProgramInPane::state() {
    if (!pid()) return 0;
    // The state follows the name in parentheses, which may itself hold blanks.
    std::ifstream file("/proc/" + std::to_string(*pid_) + "/stat");
    std::string line;
    std::getline(file, line);
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size()) return 0;
    const char letter = line[nameEnd + 2];
    // A zombie has ended; only its parent has not looked yet.
    if (letter == 'Z' || letter == 'X') return 0;
    return letter;
}
