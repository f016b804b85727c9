#pragma once

#include <chrono>
#include <cstdint>

// Where the key decoder takes its bytes from: the keyboard's file descriptor
// on a real terminal or pipe, a scripted list in tests.
class ByteSource {
public:
    enum class Outcome {
        Byte,         // one byte has been read
        Timeout,      // no byte came within the time asked for
        Interrupted,  // a signal woke the wait
        End,          // the input has no more bytes, ever
    };
    struct Read {
        Outcome outcome = Outcome::End;
        std::uint8_t byte = 0;
    };

    // Passed as the timeout to wait as long as it takes.
    static constexpr std::chrono::milliseconds forever{-1};

    virtual ~ByteSource() = default;
    virtual Read next(std::chrono::milliseconds timeout) = 0;
};
