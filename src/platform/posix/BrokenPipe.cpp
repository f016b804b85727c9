/*
 * Queries SIGPIPE's disposition, or restores the default one and ends the process by it.
 */
#include "platform/posix/BrokenPipe.h"

#include <csignal>
#include <cstdlib>

bool BrokenPipe::signalIgnored() {
    struct sigaction current {};
    // A failed query counts as not ignored.
    return ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void BrokenPipe::endBySignal() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGPIPE);
    // A blocked signal takes effect once it is let through.
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(SIGPIPE);
    // Reached only if the raised signal did not end the process; 128 + 13 gives 141.
    std::_Exit(128 + SIGPIPE);
}
