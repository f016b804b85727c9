#include "platform/posix/TerminalPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/BrokenPipe.h"
#include "platform/posix/PosixFileSystem.h"

namespace {

// NO_COLOR, set to anything but the empty text, asks for no colours.
bool coloursRefused() {
    const char* refusal = std::getenv("NO_COLOR");
    return refusal != nullptr && *refusal != '\0';
}

// Whether both descriptors are the one terminal, so that its answers to
// the screen's requests come with the keys.
bool sameTerminal(int inputFd, int outputFd) {
    struct stat input {};
    struct stat output {};
    return ::isatty(inputFd) && ::isatty(outputFd) && ::fstat(inputFd, &input) == 0 &&
           ::fstat(outputFd, &output) == 0 && input.st_rdev == output.st_rdev;
}

void reportOnStandardError(const std::string& text) {
    [[maybe_unused]] const ssize_t ignored = ::write(2, text.data(), text.size());
}

}  // namespace

TerminalPlatform::TerminalPlatform(int inputFd, int outputFd)
    : inputFd_(inputFd),
      capabilities_(::isatty(outputFd) ? TerminalCapabilities::ofTerminal(outputFd) : TerminalCapabilities{}),
      characterSet_(ScreenCharacterSet::localeCodeset()),
      output_(outputFd, &signals_),
      size_(outputFd),
      renderer_(output_, clock_, size_, signals_),
      keyboard_(inputFd, signals_.wakeFd(), signals_),
      cursorReport_(output_, keyboard_),
      pacer_(output_.descriptor(), keyboard_, clock_),
      breaks_(signals_, output_, keyboard_, clock_),
      session_(inputFd, signals_, renderer_) {
    renderer_.sendGlyphs(characterSet_.glyphs());
    const bool terminal = ::isatty(outputFd) != 0;
    if (coloursRefused() || (terminal && !capabilities_.colours)) renderer_.leaveColoursAlone();
    // The terminal's answers come with the keys: they find the screen after
    // a resize and pace the frames.
    if (capabilities_.reportsCursor && sameTerminal(inputFd, outputFd)) {
        renderer_.askCursorWith(cursorReport_);
        renderer_.paceWith(pacer_);
    }
}

std::optional<std::string> TerminalPlatform::whyNoScreen() {
    if (!::isatty(output_.descriptor())) return std::nullopt;
    if (auto why = capabilities_.whyNoScreen()) return why;
    const TerminalSize window = size_.size();
    if (window.rows < ScreenModel::rows || window.columns < ScreenModel::columns) {
        return "the window is " + std::to_string(window.columns) + "x" + std::to_string(window.rows) +
               ", smaller than the 80x25 the screen needs";
    }
    return std::nullopt;
}

void TerminalPlatform::start() {
    // Asked before the handlers take the signal over.
    if (!BrokenPipe::signalIgnored()) output_.endBySigpipeWhenReaderLeaves();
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
    // A terminal that hung up is no failed write: SIGHUP ends the program.
    if (output_.failure() != 0 && !output_.failureEndsBySignal() && !signals_.endingRecorded()) {
        reportOnStandardError(
            "cc300to850: write error: " + std::string(PosixFileSystem::failureFor(output_.failure()).words) + "\n");
    }
    signals_.endByRecordedSignal();
}

void TerminalPlatform::keepStandardDescriptorsOpen() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
}
