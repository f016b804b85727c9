#include "platform/posix/TerminalSession.h"

#include <unistd.h>
#include <csignal>

TerminalSession::~TerminalSession() {
    if (finished_) return;
    renderer_.handBack();
    restoreModes();
}

void TerminalSession::enter() {
    termios modes{};
    if (savedModes_ || !::isatty(inputFd_) || ::tcgetattr(inputFd_, &modes) != 0) return;
    if (!waitForTheForeground()) return;
    // A terminal that is not the program's controlling terminal sends the
    // program's group no signal for the interrupt key: the key then comes
    // as a byte, which the keyboard takes for the break.
    const bool controlling = ::tcgetpgrp(inputFd_) >= 0;
    const termios raw = rawModesFrom(modes, controlling);
    // Watched first, so that a Ctrl-Z from here on finds the modes to put back.
    signals_.watchTerminalModes(inputFd_, modes, raw);
    savedModes_ = modes;
    ::tcsetattr(inputFd_, TCSANOW, &raw);
}

bool TerminalSession::waitForTheForeground() {
    while (!SignalWatch::inForeground(inputFd_)) {
        if (signals_.isSet()) return false;
        // Stopped as the kernel would stop a background program that sets
        // the modes, but here, where a signal that comes with the continue
        // is seen before the terminal is touched.
        const unsigned continuesBefore = SignalWatch::continuesSoFar();
        ::kill(0, SIGTTOU);
        // Not stopped at all (an orphaned process group, SIGTTOU ignored):
        // nobody can hand the terminal over, so it is taken as it is.
        if (SignalWatch::continuesSoFar() == continuesBefore) break;
    }
    return !signals_.isSet();
}

void TerminalSession::finish(ScreenModel& screen, PromptPlace place) {
    if (finished_) return;
    renderer_.refresh(screen);
    renderer_.handBack(place);
    restoreModes();
    finished_ = true;
}

termios TerminalSession::rawModesFrom(const termios& modes, bool controlling) {
    termios raw = modes;
    // Bytes arrive unchanged: CR stays CR, no flow control stops the output.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Key by key, unechoed; on the controlling terminal ISIG stays so that
    // the interrupt key raises SIGINT and the suspend key SIGTSTP.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    if (controlling) {
        raw.c_lflag |= ISIG;
    } else {
        raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // Output processing is left as it was: the screen is drawn by explicit
    // positioning and never relies on it, and anything else written to the
    // terminal still gets its line ends.
    // A read returns as soon as one byte is there; the wait itself is poll's.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

void TerminalSession::restoreModes() {
    if (!savedModes_) return;
    signals_.restoreTerminalModes();
    savedModes_.reset();
}
