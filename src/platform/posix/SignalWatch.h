#pragma once

#include <termios.h>
#include <csignal>

#include "console/BreakFlag.h"
#include "platform/RepaintCue.h"

// The program's signal handling, and with it its only global state. A
// break signal (SIGINT from the interrupt key, SIGTERM, SIGHUP) only records
// its number; a resize (SIGWINCH) or a continue (SIGCONT) only asks for a
// repaint. Each of them also writes a byte into a pipe whose read end the key
// wait watches, so that a wait in progress wakes at once. SIGPIPE is ignored:
// a write to a vanished terminal then fails instead of killing the program.
//
// Ctrl-Z (SIGTSTP) hands the terminal back as the shell had it before the
// program stops; when the program is continued the terminal goes back into
// the program's modes and the screen is repainted whole.
//
// At most one SignalWatch exists at a time; it puts the previous handlers
// back when it goes.
class SignalWatch final : public BreakFlag, public RepaintCue {
public:
    SignalWatch();
    ~SignalWatch() override;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Installs the handlers. When outputFd is a terminal, a stop also resets
    // its attributes, turns its autowrap back on and shows its cursor.
    void install(int outputFd);

    // BreakFlag: the status is 128 + the number of the break signal, 0 while
    // none is recorded. The first break signal is kept until cleared.
    bool isSet() const override;
    int exitStatus() const override;
    void clear() override;

    bool takeRepaintRequest() override;
    bool repaintPending() const override;

    // The read end of the wake-up pipe (non-blocking), -1 if there is none.
    int wakeFd() const;

    // The terminal modes a stop puts back (saved) and a continue re-applies
    // (raw), for as long as the program has the terminal in raw mode.
    void watchTerminalModes(int terminalFd, const termios& saved, const termios& raw);
    void forgetTerminalModes();

private:
    void restorePreviousHandlers();
};
