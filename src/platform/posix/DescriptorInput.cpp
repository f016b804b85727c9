#include "platform/posix/DescriptorInput.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

namespace {

// Bounds the discarding of a file or pipe that never runs dry (/dev/zero).
constexpr std::size_t discardLimit = std::size_t{64} * 1024;

}  // namespace

ByteSource::Read DescriptorInput::next(std::chrono::milliseconds timeout) {
    for (;;) {
        if (readAt_ < filled_) return {Outcome::Byte, buffer_[readAt_++]};

        pollfd watched[2] = {{inputFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
        const int ready = ::poll(watched, count, static_cast<int>(timeout.count()));
        if (ready < 0) {
            if (errno == EINTR) return {Outcome::Interrupted};
            return {Outcome::End};
        }
        if (ready == 0) return {Outcome::Timeout};
        if (count == 2 && (watched[1].revents & POLLIN)) {
            drainWakeUps();
            return {Outcome::Interrupted};
        }
        if (watched[0].revents & POLLNVAL) return {Outcome::End};

        const ssize_t got = ::read(inputFd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            readAt_ = 0;
            filled_ = static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) return {Outcome::End};
        if (errno == EINTR) return {Outcome::Interrupted};
        // Readable and then nothing there (a descriptor someone made
        // non-blocking): wait again.
        if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return {Outcome::End};
    }
}

void DescriptorInput::discardPending() {
    readAt_ = filled_ = 0;
    if (::isatty(inputFd_)) {
        ::tcflush(inputFd_, TCIFLUSH);
        return;
    }
    std::size_t discarded = 0;
    while (discarded < discardLimit) {
        pollfd watched{inputFd_, POLLIN, 0};
        if (::poll(&watched, 1, 0) <= 0 || (watched.revents & POLLNVAL)) return;
        const ssize_t got = ::read(inputFd_, buffer_.data(), buffer_.size());
        if (got <= 0) return;
        discarded += static_cast<std::size_t>(got);
    }
}

void DescriptorInput::drainWakeUps() {
    std::array<char, 64> bytes;
    while (::read(wakeFd_, bytes.data(), bytes.size()) > 0) {
    }
}
