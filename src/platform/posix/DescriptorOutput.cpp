#include "platform/posix/DescriptorOutput.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/posix/SequenceCut.h"
#include "platform/posix/SignalWatch.h"

namespace {

// How long a descriptor someone else made non-blocking may stay full before
// the output counts as gone.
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

DescriptorOutput::DescriptorOutput(int outputFd, SignalWatch* signals) : outputFd_(outputFd), signals_(signals) {
    struct stat status {};
    if (::isatty(outputFd) != 0) {
        kind_ = Kind::Terminal;
        ownFd_ = openOwnDescription(outputFd);
    } else if (::fstat(outputFd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        kind_ = Kind::Pipe;
    } else if (::fstat(outputFd, &status) == 0 && S_ISSOCK(status.st_mode)) {
        kind_ = Kind::Socket;
    }
}

DescriptorOutput::~DescriptorOutput() {
    if (ownFd_ >= 0) ::close(ownFd_);
}

void DescriptorOutput::write(std::string_view bytes) {
    const bool whole = (kind_ != Kind::Terminal || SignalWatch::inForeground(descriptor())) &&
                       (unfinished_.empty() || writeAll(std::exchange(unfinished_, {}))) && writeAll(bytes);
    if (!whole) everythingWritten_ = false;
}

bool DescriptorOutput::writeAll(std::string_view bytes) {
    const int fd = descriptor();
    const std::string_view whole = bytes;
    while (!gone_ && !bytes.empty()) {
        // A blocking write to a full pipe would wait for the reader however
        // many signals arrive (the handlers restart it); room first, then
        // no more than the pipe takes at once.
        if (kind_ == Kind::Pipe && !waitForRoom(fd)) return false;
        const ssize_t written = writePiece(fd, bytes);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitForRoom(fd)) continue;
            if (kind_ == Kind::Terminal) {
                const std::string_view sent = whole.substr(0, whole.size() - bytes.size());
                unfinished_ = bytes.substr(0, SequenceCut::completion(sent, bytes));
            }
            return false;
        } else {
            fail(written < 0 ? errno : EIO);
        }
    }
    return bytes.empty();
}

void DescriptorOutput::fail(int error) {
    gone_ = true;
    // A terminal that has vanished is no failed write: its hang-up, if it
    // reaches the program, ends it; otherwise the work goes on unseen.
    if (kind_ == Kind::Terminal && error == EIO) return;
    failure_ = error;
    if (error == EPIPE && sigpipeEnds_ && signals_ != nullptr) {
        signals_->recordSignal(SIGPIPE);
        sigpipeRecorded_ = true;
    }
}

ssize_t DescriptorOutput::writePiece(int fd, std::string_view bytes) const {
    switch (kind_) {
        case Kind::Pipe: return ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        case Kind::Socket: return ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
        case Kind::Terminal:
        case Kind::Other: break;
    }
    return ::write(fd, bytes.data(), bytes.size());
}

bool DescriptorOutput::waitForRoom(int fd) {
    // The program's own waiting waits as long as a blocking write would; a
    // description someone else made non-blocking is given up on in the end.
    const bool waitsForever = ownFd_ >= 0 || kind_ == Kind::Pipe || kind_ == Kind::Socket;
    int waitedMs = 0;
    for (;;) {
        const bool ending = signals_ != nullptr && signals_->endingRecorded();
        pollfd watched{fd, POLLOUT, 0};
        // Once the program is ending, only room that is there now is used.
        const int ready = ::poll(&watched, 1, ending ? 0 : signalLookMs);
        if (ready > 0) return true;
        if (ending) return false;
        if (ready < 0 && errno != EINTR) {
            fail(errno);
            return false;
        }
        waitedMs += signalLookMs;
        if (!waitsForever && waitedMs >= stalledWriteLimitMs) {
            gone_ = true;
            return false;
        }
    }
}
