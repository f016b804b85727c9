#include "platform/posix/TerminalPlatform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

TerminalPlatform::TerminalPlatform(int inputFd, int outputFd)
    : inputFd_(inputFd),
      characterSet_(ScreenCharacterSet::localeCodeset()),
      output_(outputFd, &signals_),
      size_(outputFd),
      renderer_(output_, clock_, size_, signals_),
      keyboard_(inputFd, signals_.wakeFd(), signals_),
      breaks_(signals_, keyboard_, clock_),
      session_(inputFd, signals_, renderer_) {
    renderer_.sendGlyphs(characterSet_.glyphs());
}

void TerminalPlatform::start() {
    signals_.install(output_.descriptor());
    if (::isatty(output_.descriptor())) renderer_.keepTerminalHistory();
    session_.enter();
    // A terminal that is not the controlling terminal turns no key into a
    // signal: its interrupt key is looked for during the work as well.
    if (::isatty(inputFd_) && ::tcgetpgrp(inputFd_) < 0) breaks_.lookForTheInterruptKey();
}

void TerminalPlatform::handBack(ScreenModel& screen) {
    session_.finish(screen);
}

void TerminalPlatform::finish(ScreenModel& screen, PromptPlace place) {
    session_.finish(screen, place);
    signals_.endByRecordedSignal();
}

void TerminalPlatform::keepStandardDescriptorsOpen() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
}
