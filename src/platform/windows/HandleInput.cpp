/*
 * Hands out input one byte at a time from a buffer that is refilled when it runs empty. For a
 * pipe, next peeks in a loop and reads only what is already there, so that it can watch the clock
 * and the wake event between looks; other input goes straight to a read. Once ended_ is set, no
 * further read is tried.
 */
#include "platform/windows/HandleInput.h"

#include <algorithm>

namespace {

// At most this much is thrown away at once, so that a never-ending pipe
// cannot hold the program.
constexpr std::size_t discardLimit = std::size_t{64} * 1024;

}  // namespace

HandleInput::HandleInput(HANDLE input, HANDLE wakeEvent)
    : input_(input), wake_(wakeEvent), pipe_(::GetFileType(input) == FILE_TYPE_PIPE) {}

bool HandleInput::woken() const {
    return wake_ != nullptr && ::WaitForSingleObject(wake_, 0) == WAIT_OBJECT_0;
}

ByteSource::Read HandleInput::next(std::chrono::milliseconds timeout) {
    // Buffered bytes go out before the wake event is looked at.
    if (readAt_ < filled_) return {Outcome::Byte, buffer_[readAt_++]};
    if (ended_) return {Outcome::End, 0};
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (woken()) return {Outcome::Interrupted, 0};
        // The timeout is not applied to this read.
        if (!pipe_) return fill(static_cast<DWORD>(buffer_.size()));
        DWORD available = 0;
        if (!::PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) {
                ended_ = true;
                return {Outcome::End, 0};
            }
            // Any other failure means the handle cannot be peeked, so the next round reads it
            // directly.
            pipe_ = false;
            continue;
        }
        if (available > 0) return fill(std::min(available, static_cast<DWORD>(buffer_.size())));
        const ULONGLONG waited = ::GetTickCount64() - start;
        // Checked after the peek, so a timeout of zero still looks into the pipe once.
        if (timeout != forever && waited >= static_cast<ULONGLONG>(timeout.count())) return {Outcome::Timeout, 0};
        if (wake_ != nullptr) {
            ::WaitForSingleObject(wake_, pollInterval);
        } else {
            ::Sleep(pollInterval);
        }
    }
}

ByteSource::Read HandleInput::fill(DWORD count) {
    DWORD got = 0;
    if (!::ReadFile(input_, buffer_.data(), count, &got, nullptr) || got == 0) {
        ended_ = true;
        return {Outcome::End, 0};
    }
    filled_ = got;
    readAt_ = 1;
    return {Outcome::Byte, buffer_[0]};
}

void HandleInput::discardPending() {
    readAt_ = filled_ = 0;
    if (!pipe_ || ended_) return;
    std::size_t discarded = 0;
    while (discarded < discardLimit) {
        DWORD available = 0;
        if (!::PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        DWORD got = 0;
        // Asking for no more than is there keeps the read from waiting.
        const DWORD asked = std::min(available, static_cast<DWORD>(buffer_.size()));
        if (!::ReadFile(input_, buffer_.data(), asked, &got, nullptr) || got == 0) return;
        discarded += got;
    }
}
