#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ByteSource.h"

// The bytes of an input file descriptor (the keyboard's terminal, or
// whatever standard input is), read as they become available. The wait also
// watches a wake-up descriptor, readable when a signal has arrived. A read
// of no bytes, an I/O error or a closed descriptor is the end of the input.
class DescriptorInput final : public ByteSource {
public:
    DescriptorInput(int inputFd, int wakeFd) : inputFd_(inputFd), wakeFd_(wakeFd) {}

    Read next(std::chrono::milliseconds timeout) override;

    // Throws away what has been typed but not yet read, without waiting:
    // the terminal's input queue, or what a pipe or file holds right now.
    void discardPending();

private:
    bool fill();
    void drainWakeUps();

    int inputFd_;
    int wakeFd_;
    std::array<std::uint8_t, 256> buffer_{};
    std::size_t readAt_ = 0;
    std::size_t filled_ = 0;
};
