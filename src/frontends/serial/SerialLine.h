#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "frontends/serial/SerialProfile.h"

// An open serial port as the sender and the receiver see it: bytes out and
// in, each within a time limit. A port that fails raises SerialLine::Failure
// with the words to show.
class SerialLine {
public:
    using Milliseconds = std::chrono::milliseconds;

    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    virtual ~SerialLine() = default;
    // Hands the port what it takes of `bytes` within the limit; 0 when it
    // took nothing (its buffer full, or the hardware handshake holding).
    virtual std::size_t write(std::span<const char> bytes, Milliseconds limit) = 0;
    // The bytes that arrive within the limit, at most `into`'s size; 0: none
    // came.
    virtual std::size_t read(std::span<char> into, Milliseconds limit) = 0;
    // Bytes the port has taken and not yet put on the line.
    virtual std::size_t waitingToGo() = 0;
    // Returns once everything written is on the line, or the limit passed.
    virtual void drain(Milliseconds limit) = 0;
};

// Opens the named port with the profile's settings, exclusively; raises
// SerialLine::Failure when it cannot (missing, in use, not allowed, or the
// port refuses a setting).
using SerialPortOpener =
    std::function<std::unique_ptr<SerialLine>(const std::string& name, const SerialProfile& profile)>;
