#include "platform/posix/SignalWatch.h"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "platform/posix/EscapeSequences.h"

namespace {

// The signal that ends the run: written by the handlers, on whichever
// thread a signal lands, and read by every thread that converts, so an
// atomic (lock-free, and so safe in a handler), not a volatile flag, which
// only the thread that the handler interrupts may read safely.
std::atomic<int> endSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Written by the handlers, read on the program's thread.
volatile std::sig_atomic_t repaintWanted = 0;
volatile std::sig_atomic_t terminalModesWatched = 0;
// Whether the terminal is in the program's modes now; a stop puts the
// shell's back, a continue in the foreground the program's.
volatile std::sig_atomic_t rawModesApplied = 0;
volatile std::sig_atomic_t continuesSeen = 0;
// The stops by the suspend key, each of which gives the terminal to the shell.
volatile std::sig_atomic_t suspendsSeen = 0;
volatile std::sig_atomic_t continuedSinceRepaint = 0;

// Set on the program's thread before the handlers can look at them.
int wakeReadFd = -1;
int wakeWriteFd = -1;
int handBackFd = -1;
int terminalFd = -1;
termios savedModes{};
termios rawModes{};
bool watchExists = false;

std::array<struct sigaction, NSIG> previousActions{};
std::array<bool, NSIG> replaced{};
bool installed = false;

enum class Handling {
    None,      // left as it is: the default does not end the program, or cannot be caught
    Break,     // the break key and its stand-ins
    Ending,    // any other signal whose default action ends the program
    Fault,     // ends the program too, and may come from the instruction itself
    Repaint,   // the terminal's size changed
    Continue,  // continued after a stop
    Stop,      // the suspend key
};

Handling handlingOf(int number) {
    if (number >= SIGRTMIN && number <= SIGRTMAX) return Handling::Ending;
    switch (number) {
        case SIGINT:
        case SIGTERM:
        case SIGHUP: return Handling::Break;
        case SIGQUIT:
        case SIGABRT:
        case SIGUSR1:
        case SIGUSR2:
        case SIGALRM:
        case SIGPIPE:
        case SIGXCPU:
        case SIGXFSZ:
        case SIGVTALRM:
        case SIGPROF:
        case SIGIO:
        case SIGPWR:
#ifdef SIGSTKFLT
        case SIGSTKFLT:
#endif
            return Handling::Ending;
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGTRAP:
        case SIGSYS: return Handling::Fault;
        case SIGWINCH: return Handling::Repaint;
        case SIGCONT: return Handling::Continue;
        case SIGTSTP: return Handling::Stop;
        default: return Handling::None;
    }
}

void wake() {
    if (wakeWriteFd < 0) return;
    const char byte = 0;
    // A full pipe already holds a wake-up; nothing more is needed.
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWriteFd, &byte, 1);
}

void record(int number) {
    // The first signal is the one that counts.
    int none = 0;
    endSignal.compare_exchange_strong(none, number);
    wake();
}

// Whether the program's process group may use the terminal: it is the
// terminal's foreground group, or the terminal is not the controlling
// terminal of the program, so that no shell hands it over. A background
// program that set the modes or wrote with TOSTOP would be stopped by
// SIGTTOU instead, and a signal that came with the continue would wait.
bool inForegroundOf(int fd) {
    const pid_t group = ::tcgetpgrp(fd);
    return group < 0 || group == ::getpgrp();
}

void applyModes(const termios& modes, bool raw) {
    ::tcsetattr(terminalFd, TCSANOW, &modes);
    rawModesApplied = raw ? 1 : 0;
}

void onBreak(int number) {
    const int savedErrno = errno;
    record(number);
    errno = savedErrno;
}

// The terminal as the shell had it, from inside a handler: only calls that
// are safe there.
void handBackFromHandler(bool ending) {
    if (terminalModesWatched && rawModesApplied && inForegroundOf(terminalFd)) {
        applyModes(savedModes, false);
        if (ending) ::tcflush(terminalFd, TCIFLUSH);
    }
    if (handBackFd >= 0 && inForegroundOf(handBackFd)) {
        [[maybe_unused]] const ssize_t ignored =
            ::write(handBackFd, EscapeSequences::handBack.data(), EscapeSequences::handBack.size());
        if (ending) {
            [[maybe_unused]] const ssize_t alsoIgnored =
                ::write(handBackFd, EscapeSequences::lineEnd.data(), EscapeSequences::lineEnd.size());
        }
    }
}

void setDefaultAndRaise(int number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::raise(number);
    // Blocked while its handler runs: it takes effect once unblocked.
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Whether the program cannot come back to the console's next break point:
// a fault of the instruction itself would only be repeated, and abort()
// (a failed assertion, an exception nobody catches) never returns.
bool endsAtOnce(int number, const siginfo_t* info) {
    if (info == nullptr) return false;
    if (handlingOf(number) == Handling::Fault) return info->si_code > 0;
    return number == SIGABRT && info->si_code <= 0 && info->si_pid == ::getpid();
}

void onEnding(int number, siginfo_t* info, void*) {
    const int savedErrno = errno;
    // The kernel sends the writer itself a SIGPIPE when a pipe's reader has
    // left; ignored, so that the write fails instead and the program goes on
    // without a screen. Sent by anybody else, it ends the program.
    if (number == SIGPIPE && info != nullptr && info->si_code <= 0 && info->si_pid == ::getpid()) {
        errno = savedErrno;
        return;
    }
    if (endsAtOnce(number, info)) {
        handBackFromHandler(true);
        setDefaultAndRaise(number);
    }
    record(number);
    errno = savedErrno;
}

void onRepaint(int) {
    const int savedErrno = errno;
    repaintWanted = 1;
    wake();
    errno = savedErrno;
}

// Back in the foreground, the program takes the terminal again; continued
// in the background (`bg`, or the continue that follows a `kill %1`) it
// leaves it to the shell.
void takeTerminalIfInForeground() {
    if (terminalModesWatched && inForegroundOf(terminalFd)) applyModes(rawModes, true);
}

void onContinue(int) {
    const int savedErrno = errno;
    continuesSeen = continuesSeen + 1;
    continuedSinceRepaint = 1;
    takeTerminalIfInForeground();
    repaintWanted = 1;
    wake();
    errno = savedErrno;
}

void setHandler(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the file operations free of EINTR; the key
    // wait's poll is woken all the same (poll is never restarted).
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

void setInformedHandler(int number, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    ::sigaction(number, &action, nullptr);
}

void onStop(int) {
    const int savedErrno = errno;
    suspendsSeen = suspendsSeen + 1;
    handBackFromHandler(false);
    // Stop for real: the default action, with the signal let through.
    setHandler(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Continued, or never stopped: a process group that no shell can resume
    // has its stop discarded, and then no SIGCONT comes. Either way the raw
    // modes come back and the screen is repainted from here.
    setHandler(SIGTSTP, onStop);
    continuedSinceRepaint = 1;
    takeTerminalIfInForeground();
    repaintWanted = 1;
    wake();
    errno = savedErrno;
}

void installHandler(int number, Handling handling) {
    switch (handling) {
        case Handling::Break: setHandler(number, onBreak); break;
        case Handling::Ending:
        case Handling::Fault: setInformedHandler(number, onEnding); break;
        case Handling::Repaint: setHandler(number, onRepaint); break;
        case Handling::Continue: setHandler(number, onContinue); break;
        case Handling::Stop: setHandler(number, onStop); break;
        case Handling::None: break;
    }
}

bool endsBySignal(int number) {
    const Handling handling = number > 0 ? handlingOf(number) : Handling::None;
    return handling == Handling::Break || handling == Handling::Ending || handling == Handling::Fault;
}

}  // namespace

SignalWatch::SignalWatch() {
    if (watchExists) throw std::logic_error("a second SignalWatch");
    watchExists = true;
    endSignal = 0;
    repaintWanted = 0;
    int ends[2];
    // Without the pipe a signal still ends a wait in progress through EINTR.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeReadFd = ends[0];
        wakeWriteFd = ends[1];
    }
}

SignalWatch::~SignalWatch() {
    restorePreviousHandlers();
    forgetTerminalModes();
    if (wakeReadFd >= 0) ::close(wakeReadFd);
    if (wakeWriteFd >= 0) ::close(wakeWriteFd);
    wakeReadFd = wakeWriteFd = -1;
    handBackFd = -1;
    watchExists = false;
}

void SignalWatch::install(int outputFd) {
    if (installed) return;
    handBackFd = ::isatty(outputFd) ? outputFd : -1;
    for (int number = 1; number < NSIG; ++number) {
        const auto slot = static_cast<std::size_t>(number);
        const Handling handling = handlingOf(number);
        if (handling == Handling::None || ::sigaction(number, nullptr, &previousActions[slot]) != 0) continue;
        // A signal the program was started with ignored (a background job's
        // interrupt key, a shell without job control, nohup) stays ignored.
        const bool keptIgnored = previousActions[slot].sa_handler == SIG_IGN && handling != Handling::Repaint &&
                                 handling != Handling::Continue;
        if (keptIgnored) continue;
        installHandler(number, handling);
        replaced[slot] = true;
    }
    installed = true;
}

void SignalWatch::restorePreviousHandlers() {
    if (!installed) return;
    for (int number = 1; number < NSIG; ++number) {
        const auto slot = static_cast<std::size_t>(number);
        if (!replaced[slot]) continue;
        ::sigaction(number, &previousActions[slot], nullptr);
        replaced[slot] = false;
    }
    installed = false;
}

bool SignalWatch::isSet() const {
    return endSignal != 0;
}

int SignalWatch::exitStatus() const {
    const int number = endSignal.load();
    return number == 0 ? 0 : 128 + number;
}

void SignalWatch::clear() {
    const int number = endSignal.exchange(0);
    if (number != 0) actedOn_ = number;
}

void SignalWatch::recordSignal(int number) {
    record(number);
}

bool SignalWatch::endingRecorded() const {
    return endSignal != 0 || actedOn_ != 0;
}

void SignalWatch::endByRecordedSignal() {
    const int number = endsBySignal(actedOn_) ? actedOn_ : endSignal.load();
    if (!endsBySignal(number)) return;
    setDefaultAndRaise(number);
}

bool SignalWatch::repaintPending() const {
    return repaintWanted != 0;
}

bool SignalWatch::takeRepaintRequest() {
    if (repaintWanted == 0) return false;
    // Cleared before the caller looks at the terminal, so that a resize
    // arriving meanwhile asks again instead of being lost.
    repaintWanted = 0;
    return true;
}

bool SignalWatch::takeContinued() {
    if (continuedSinceRepaint == 0) return false;
    continuedSinceRepaint = 0;
    return true;
}

int SignalWatch::wakeFd() const {
    return wakeReadFd;
}

void SignalWatch::watchTerminalModes(int fd, const termios& saved, const termios& raw) {
    terminalModesWatched = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminalFd = fd;
    savedModes = saved;
    rawModes = raw;
    rawModesApplied = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminalModesWatched = 1;
}

void SignalWatch::forgetTerminalModes() {
    terminalModesWatched = 0;
}

void SignalWatch::restoreTerminalModes() {
    if (!terminalModesWatched) return;
    terminalModesWatched = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!rawModesApplied || !inForegroundOf(terminalFd)) return;
    // At once, without waiting for the output to drain: a terminal that
    // has stopped reading must not hold the program up. Keys typed but
    // never read are thrown away rather than left to the shell.
    applyModes(savedModes, false);
    ::tcflush(terminalFd, TCIFLUSH);
}

bool SignalWatch::inForeground(int fd) {
    return inForegroundOf(fd);
}

unsigned SignalWatch::suspendsSoFar() {
    return static_cast<unsigned>(suspendsSeen);
}

bool SignalWatch::stopRecorded() {
    return endSignal != 0;
}

unsigned SignalWatch::continuesSoFar() {
    return static_cast<unsigned>(continuesSeen);
}
