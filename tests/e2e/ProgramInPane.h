#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "e2e/TestDirectory.h"

// The converter as a terminal pane runs it, watched from outside: a small
// sh script notes the terminal's modes (`stty -g`) before the program, the
// program's process id, its exit status and the modes after it, each in a
// file of its own, and then keeps the pane open with the screen exactly as
// the program left it. The script survives the signals sent to the
// terminal's foreground, so it is still there to note the status.
//
// A program still running when this object goes is killed by its id.
class ProgramInPane {
public:
    static constexpr std::chrono::milliseconds patience{10000};

    // ownSession: the program runs in a session of its own (`setsid`), on
    // the pane's terminal, which is then not its controlling terminal.
    explicit ProgramInPane(bool ownSession = false);
    ~ProgramInPane();
    ProgramInPane(const ProgramInPane&) = delete;
    ProgramInPane& operator=(const ProgramInPane&) = delete;

    // The pane's command: the watching script.
    std::string paneCommand() const;
    // A command line for an interactive shell in the pane: notes the
    // process id, then becomes the program, so that the shell's job is the
    // program itself.
    std::string shellCommandLine() const;

    // The program's process id, once it has started.
    std::optional<pid_t> pid(std::chrono::milliseconds limit = patience);
    bool sendSignal(int signal);
    // Whether the program has been stopped (Ctrl-Z) and not continued.
    bool isStopped();
    // Polls until the program is stopped, or `limit` has passed.
    bool waitUntilStopped(std::chrono::milliseconds limit = patience);

    // Polls until the program has ended, or `limit` has passed.
    bool waitUntilGone(std::chrono::milliseconds limit);

    // The exit status, once the script has noted it.
    std::optional<int> waitForStatus(std::chrono::milliseconds limit);
    std::string modesBefore() const;
    std::string modesAfter() const;

    // The process's state letter from /proc: R, S, T, Z...; 0 when it is gone.
    char state();

private:
    bool ownSession_;
    TestDirectory notes_;
    std::optional<pid_t> pid_;
};
