#include "platform/posix/DescriptorInput.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/posix/SignalWatch.h"

namespace {

// Bounds the discarding of a file or pipe that never runs dry (/dev/zero).
constexpr std::size_t discardLimit = std::size_t{64} * 1024;

}  // namespace

DescriptorInput::DescriptorInput(int inputFd, int wakeFd)
    : inputFd_(inputFd), wakeFd_(wakeFd), terminal_(::isatty(inputFd) != 0) {}

ByteSource::Read DescriptorInput::next(std::chrono::milliseconds timeout) {
    for (;;) {
        if (readAt_ < filled_) {
            const std::uint8_t byte = buffer_[readAt_++];
            if (!terminal_ || byte != interruptKey) return {Outcome::Byte, byte};
            interruptKeyRead_ = true;
            return {Outcome::Interrupted};
        }

        if (terminal_ && !SignalWatch::inForeground(inputFd_)) return waitForTheForeground();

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
            if (takeAwaitedAnswers()) return {Outcome::Interrupted};
            continue;
        }
        // A terminal in raw mode has no end-of-file key: no bytes, or the
        // hang-up flag, mean that it has gone.
        if (terminal_ && (got == 0 || (watched[0].revents & POLLHUP))) hungUp_ = true;
        if (got == 0) return {Outcome::End};
        if (errno == EINTR) return {Outcome::Interrupted};
        // Readable and then nothing there (a descriptor someone made
        // non-blocking): wait again.
        if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return {Outcome::End};
    }
}

ByteSource::Read DescriptorInput::waitForTheForeground() {
    // Stopped as the kernel stops a background program that reads its
    // terminal, but here, where a signal that comes with the continue (the
    // SIGTERM of `kill %1`) is seen at once instead of after a read that
    // would stop the program again.
    const unsigned continuesBefore = SignalWatch::continuesSoFar();
    ::kill(0, SIGTTIN);
    // Not stopped (an orphaned process group, SIGTTIN ignored): the read
    // would fail, and no key can ever come.
    if (SignalWatch::continuesSoFar() == continuesBefore) return {Outcome::End};
    return {Outcome::Interrupted};
}

void DescriptorInput::readAhead() {
    if (!terminal_) return;
    if (readAt_ == filled_) readAt_ = filled_ = 0;
    pollfd watched{inputFd_, POLLIN, 0};
    if (::poll(&watched, 1, 0) <= 0 || !(watched.revents & POLLIN)) return;
    if (filled_ == buffer_.size()) {
        // No room for more keys: only the interrupt key among them counts.
        std::array<std::uint8_t, 256> beyond{};
        const ssize_t got = ::read(inputFd_, beyond.data(), beyond.size());
        for (ssize_t i = 0; i < got; ++i) interruptKeyRead_ |= beyond[static_cast<std::size_t>(i)] == interruptKey;
        return;
    }
    const ssize_t got = ::read(inputFd_, buffer_.data() + filled_, buffer_.size() - filled_);
    if (got <= 0) return;
    const std::size_t from = filled_;
    filled_ += static_cast<std::size_t>(got);
    noteInterruptKeys(from);
    takeAwaitedAnswers();
}

std::optional<DescriptorInput::CursorAnswer> DescriptorInput::awaitCursorAnswer(std::chrono::milliseconds limit,
                                                                                const std::function<bool()>& giveUp) {
    if (!terminal_) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        takeAwaitedAnswers();
        if (answersAwaited_ == 0) return std::exchange(lastAnswer_, std::nullopt);
        if (readAt_ > 0) {
            // Room at the end for the answer: the unread bytes move to the front.
            std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(readAt_),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
            filled_ -= readAt_;
            readAt_ = 0;
        }
        if (filled_ == buffer_.size()) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watched[2] = {{inputFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
        const int ready = ::poll(watched, count, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR && !giveUp()) continue;
        if (ready <= 0) return std::nullopt;
        if (count == 2 && (watched[1].revents & POLLIN)) {
            // The resize that asked for the answer, or a signal that ends
            // the program, which the key wait sees by its record.
            drainWakeUps();
            if (giveUp()) return std::nullopt;
            continue;
        }
        if (!(watched[0].revents & POLLIN)) return std::nullopt;
        const ssize_t got = ::read(inputFd_, buffer_.data() + filled_, buffer_.size() - filled_);
        if (got <= 0) return std::nullopt;
        const std::size_t from = filled_;
        filled_ += static_cast<std::size_t>(got);
        noteInterruptKeys(from);
    }
}

std::optional<DescriptorInput::CursorAnswer> DescriptorInput::takeCursorAnswer() {
    for (std::size_t start = readAt_; start + 6 <= filled_; ++start) {
        if (buffer_[start] != 0x1b || buffer_[start + 1] != '[') continue;
        int numbers[2] = {0, 0};
        int which = 0;
        bool digits = false;
        std::size_t at = start + 2;
        for (; at < filled_; ++at) {
            const std::uint8_t byte = buffer_[at];
            if (byte >= '0' && byte <= '9' && numbers[which] < 10000) {
                numbers[which] = numbers[which] * 10 + (byte - '0');
                digits = true;
            } else if (byte == ';' && which == 0 && digits) {
                which = 1;
                digits = false;
            } else {
                break;
            }
        }
        if (at == filled_ || buffer_[at] != 'R' || which != 1 || !digits) continue;
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(at + 1),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(filled_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(start));
        filled_ -= at + 1 - start;
        return CursorAnswer{numbers[0], numbers[1]};
    }
    return std::nullopt;
}

bool DescriptorInput::takeAwaitedAnswers() {
    bool taken = false;
    while (answersAwaited_ > 0) {
        const auto answer = takeCursorAnswer();
        if (!answer) break;
        lastAnswer_ = answer;
        --answersAwaited_;
        taken = true;
    }
    return taken;
}

void DescriptorInput::noteInterruptKeys(std::size_t from) {
    for (std::size_t i = from; i < filled_; ++i) {
        if (buffer_[i] != interruptKey) continue;
        interruptKeyRead_ = true;
        // What was typed after it is thrown away with the rest once the
        // break is acted on.
        filled_ = i;
        return;
    }
}

void DescriptorInput::discardPending() {
    readAt_ = filled_ = 0;
    if (terminal_) {
        // From the background the keys typed are the shell's, and a flush
        // would stop the program (SIGTTOU) before it can end.
        if (SignalWatch::inForeground(inputFd_)) ::tcflush(inputFd_, TCIFLUSH);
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
