/*
 * Joins signal watch, keyboard, renderer and session over one input and one output descriptor.
 */
#include "platform/TerminalPlatform.h"

TerminalPlatform::TerminalPlatform(int inputFd, int outputFd)
    : outputFd_(outputFd),
      output_(outputFd),
      size_(outputFd),
      renderer_(output_, clock_, size_, signals_),
      keyboard_(inputFd, signals_.wakeFd(), signals_),
      session_(inputFd, signals_, renderer_) {}

void TerminalPlatform::start() {
    // Installed before the session is entered, so that a signal arriving during entry is already
    // handled.
    signals_.install(outputFd_);
    session_.enter();
}

void TerminalPlatform::finish(ScreenModel& screen) { session_.finish(screen); }
