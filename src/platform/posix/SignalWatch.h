#pragma once

#include <termios.h>
#include <csignal>

#include "engine/BreakFlag.h"
#include "platform/RepaintCue.h"

// The program's signal handling, and with it its only global state.
//
// A break signal (SIGINT from the interrupt key, SIGTERM, SIGHUP) only
// records its number; the console acts on it at its next break point, and
// once the temporary files are gone and the terminal has been handed back,
// endByRecordedSignal ends the program by that signal's default action, so
// that a shell sees the signal (status 128 + the number) and a loop that
// runs the program stops. Every other signal whose
// default action ends the program (SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, the
// real-time signals, and the faults when another process sends them) is
// recorded the same way and ends the program the same way, a core dumped
// where the signal calls for one. A resize (SIGWINCH) or a
// continue (SIGCONT) only asks for a repaint. Each of them also writes a
// byte into a pipe whose read end the key wait watches, so that a wait in
// progress wakes at once.
//
// Two kinds of signal never come back to a break point, and their handler
// hands the terminal back itself before the default action ends the
// program: a fault of the program's own instruction (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS sent by the kernel) and the SIGABRT of
// abort(). The SIGPIPE that the kernel sends the program for a write to a
// pipe whose reader has gone is ignored: the write fails instead, and the
// program goes on without a screen.
//
// Ctrl-Z (SIGTSTP) hands the terminal back as the shell had it before the
// program stops; when the program is continued in the foreground the
// terminal goes back into the program's modes and the screen is repainted
// whole. Continued in the background (`bg`, or the SIGCONT that follows
// the SIGTERM of `kill %1`) it leaves the terminal alone: touching it from
// there would stop the program again before the signal is acted on.
//
// A signal the program was started with ignored stays ignored. At most one
// SignalWatch exists at a time; it puts the previous handlers back when it
// goes.
class SignalWatch final : public BreakFlag, public RepaintCue {
public:
    SignalWatch();
    ~SignalWatch() override;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Installs the handlers. When outputFd is a terminal, a stop also resets
    // its attributes, turns its autowrap back on and shows its cursor.
    void install(int outputFd);

    // BreakFlag: the status is 128 + the number of the signal, 0 while none
    // is recorded. The first signal is kept until cleared.
    bool isSet() const override;
    int exitStatus() const override;
    void clear() override;

    // Records a signal as its handler would: for the interrupt key read as
    // a byte from a terminal that sends no signal for it, and for a
    // terminal that has hung up.
    void recordSignal(int number);
    // Whether a signal is recorded or was acted on: the program is ending,
    // and a screen write that cannot proceed is abandoned.
    bool endingRecorded() const;

    // When the signal acted on, or one recorded since, is one that ends the
    // program by its default action: ends the program by it now. Called
    // once the terminal has been handed back; returns otherwise.
    void endByRecordedSignal();

    bool takeRepaintRequest() override;
    bool repaintPending() const override;
    bool takeContinued() override;

    // The read end of the wake-up pipe (non-blocking), -1 if there is none.
    int wakeFd() const;

    // The terminal modes a stop puts back (saved) and a continue in the
    // foreground re-applies (raw), for as long as the program has the
    // terminal; the caller has just applied the raw modes.
    void watchTerminalModes(int terminalFd, const termios& saved, const termios& raw);
    void forgetTerminalModes();
    // Puts the saved modes back, at once and with the unread keys thrown
    // away, unless a stop has done so already or the program is in the
    // background; then forgets them.
    void restoreTerminalModes();

    // Whether the program's process group may touch the terminal on fd: it
    // is the terminal's foreground group, or fd is no controlling terminal.
    static bool inForeground(int fd);
    // How many times the program has been continued so far.
    static unsigned continuesSoFar();
    // How many times the suspend key (SIGTSTP) has stopped it so far.
    static unsigned suspendsSoFar();
    // Whether a signal that stops the work was recorded, for a wait that a
    // signal ended: any other (a resize, a continue) only asks for a
    // repaint, and the wait goes on.
    static bool stopRecorded();

private:
    void restorePreviousHandlers();

    int actedOn_ = 0;  // the signal last cleared, once acted on
};
