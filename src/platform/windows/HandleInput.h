#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ByteSource.h"

// The bytes of standard input when it is not a console: a pipe or a file,
// the keys of a script. A pipe is looked into every few milliseconds, so
// that a wait ends when its time is up or when the wake event is signalled
// (a break recorded); a file, or a pipe that cannot be looked into, is read
// as its bytes come. The end of the data, the pipe's writer gone or a
// failing read is the end of the input.
class HandleInput final : public ByteSource {
public:
    // How often an empty pipe is looked into again.
    static constexpr DWORD pollInterval = 10;

    HandleInput(HANDLE input, HANDLE wakeEvent);

    Read next(std::chrono::milliseconds timeout) override;

    // Throws away what has been read but not yet taken, and what the pipe
    // holds right now, without waiting.
    void discardPending();

private:
    bool woken() const;
    Read fill(DWORD count);

    HANDLE input_;
    HANDLE wake_;
    bool pipe_;
    bool ended_ = false;
    std::array<std::uint8_t, 256> buffer_{};
    std::size_t readAt_ = 0;
    std::size_t filled_ = 0;
};
