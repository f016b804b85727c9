#include "platform/posix/DescriptorOutput.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/posix/SignalWatch.h"

namespace {

// How long a descriptor someone else made non-blocking may stay full before
// the terminal counts as gone.
constexpr int stalledWriteLimitMs = 5000;
// How often a write that waits for room looks at the recorded signals; a
// signal also cuts the wait short at once.
constexpr int signalLookMs = 20;

// A description of the terminal of its own, non-blocking, so that its
// flags are not those of the shell's; -1 when it cannot be opened.
int openOwnDescription(int fd) {
    std::array<char, PATH_MAX> name{};
    if (::ttyname_r(fd, name.data(), name.size()) != 0) return -1;
    return ::open(name.data(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

DescriptorOutput::DescriptorOutput(int outputFd, const SignalWatch* signals)
    : outputFd_(outputFd), terminal_(::isatty(outputFd) != 0), signals_(signals) {
    if (terminal_) ownFd_ = openOwnDescription(outputFd);
}

DescriptorOutput::~DescriptorOutput() {
    if (ownFd_ >= 0) ::close(ownFd_);
}

void DescriptorOutput::write(std::string_view bytes) {
    const int fd = descriptor();
    if (terminal_ && !SignalWatch::inForeground(fd)) return;
    while (!gone_ && !bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitForRoom(fd)) return;
        } else {
            gone_ = true;
        }
    }
}

bool DescriptorOutput::waitForRoom(int fd) {
    int waitedMs = 0;
    for (;;) {
        if (signals_ != nullptr && signals_->endingRecorded()) return false;
        pollfd watched{fd, POLLOUT, 0};
        const int ready = ::poll(&watched, 1, signalLookMs);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) {
            gone_ = true;
            return false;
        }
        waitedMs += signalLookMs;
        // Our own description waits as long as a blocking write would.
        if (ownFd_ < 0 && waitedMs >= stalledWriteLimitMs) {
            gone_ = true;
            return false;
        }
    }
}
