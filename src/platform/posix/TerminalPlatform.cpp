#include "platform/posix/TerminalPlatform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

TerminalPlatform::TerminalPlatform(int inputFd, int outputFd)
    : outputFd_(outputFd),
      output_(outputFd),
      size_(outputFd),
      renderer_(output_, clock_, size_, signals_),
      keyboard_(inputFd, signals_.wakeFd(), signals_),
      session_(inputFd, signals_, renderer_) {}

void TerminalPlatform::start() {
    signals_.install(outputFd_);
    if (::isatty(outputFd_)) renderer_.keepTerminalHistory();
    session_.enter();
}

void TerminalPlatform::finish(ScreenModel& screen) {
    session_.finish(screen);
    signals_.endByRecordedSignal();
}

void TerminalPlatform::keepStandardDescriptorsOpen() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
}
