#include "platform/posix/SignalWatch.h"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "platform/posix/EscapeSequences.h"

namespace {

// Written by the handlers, read on the program's thread.
volatile std::sig_atomic_t breakSignal = 0;
volatile std::sig_atomic_t repaintWanted = 0;
volatile std::sig_atomic_t terminalModesWatched = 0;

// Set on the program's thread before the handlers can look at them.
int wakeReadFd = -1;
int wakeWriteFd = -1;
int handBackFd = -1;
int terminalFd = -1;
termios savedModes{};
termios rawModes{};
bool watchExists = false;

constexpr std::array watchedSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE};
std::array<struct sigaction, watchedSignals.size()> previousActions{};
bool installed = false;

void wake() {
    if (wakeWriteFd < 0) return;
    const char byte = 0;
    // A full pipe already holds a wake-up; nothing more is needed.
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWriteFd, &byte, 1);
}

void onBreak(int number) {
    const int savedErrno = errno;
    if (breakSignal == 0) breakSignal = number;
    wake();
    errno = savedErrno;
}

void onRepaint(int) {
    const int savedErrno = errno;
    repaintWanted = 1;
    wake();
    errno = savedErrno;
}

void onContinue(int) {
    const int savedErrno = errno;
    if (terminalModesWatched) ::tcsetattr(terminalFd, TCSANOW, &rawModes);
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

void onStop(int) {
    const int savedErrno = errno;
    if (terminalModesWatched) ::tcsetattr(terminalFd, TCSANOW, &savedModes);
    if (handBackFd >= 0) {
        [[maybe_unused]] const ssize_t ignored =
            ::write(handBackFd, EscapeSequences::handBack.data(), EscapeSequences::handBack.size());
    }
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
    if (terminalModesWatched) ::tcsetattr(terminalFd, TCSANOW, &rawModes);
    repaintWanted = 1;
    wake();
    errno = savedErrno;
}

void (*handlerFor(int number))(int) {
    switch (number) {
        case SIGWINCH: return onRepaint;
        case SIGCONT: return onContinue;
        case SIGTSTP: return onStop;
        case SIGPIPE: return SIG_IGN;
        default: return onBreak;
    }
}

}  // namespace

SignalWatch::SignalWatch() {
    if (watchExists) throw std::logic_error("a second SignalWatch");
    watchExists = true;
    breakSignal = 0;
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
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        ::sigaction(watchedSignals[i], nullptr, &previousActions[i]);
    }
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        // A signal the program was started with ignored (a background job's
        // interrupt key, a shell without job control) stays ignored.
        const bool keptIgnored =
            previousActions[i].sa_handler == SIG_IGN && watchedSignals[i] != SIGWINCH && watchedSignals[i] != SIGCONT;
        if (!keptIgnored) setHandler(watchedSignals[i], handlerFor(watchedSignals[i]));
    }
    installed = true;
}

void SignalWatch::restorePreviousHandlers() {
    if (!installed) return;
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        ::sigaction(watchedSignals[i], &previousActions[i], nullptr);
    }
    installed = false;
}

bool SignalWatch::isSet() const {
    return breakSignal != 0;
}

int SignalWatch::exitStatus() const {
    return breakSignal == 0 ? 0 : 128 + breakSignal;
}

void SignalWatch::clear() {
    breakSignal = 0;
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

int SignalWatch::wakeFd() const {
    return wakeReadFd;
}

void SignalWatch::watchTerminalModes(int fd, const termios& saved, const termios& raw) {
    terminalModesWatched = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminalFd = fd;
    savedModes = saved;
    rawModes = raw;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    terminalModesWatched = 1;
}

void SignalWatch::forgetTerminalModes() {
    terminalModesWatched = 0;
}
