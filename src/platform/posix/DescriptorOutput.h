#pragma once

#include "platform/OutputSink.h"

class SignalWatch;

// Writes to an output file descriptor, the terminal or whatever standard
// output is. Once a write fails (the terminal has gone, the pipe's reader
// has left) every later write is dropped: the program goes on and ends as
// it would, it just has nobody to show things to.
//
// A terminal is written through a description of its own, opened
// non-blocking, so that a terminal that stops reading (a stalled link, a
// full buffer) never holds the program in a write: the write waits for
// room, and is abandoned once a signal that ends the program is recorded.
// While the program is in the background the terminal is the shell's, and
// nothing is written to it; the continue that brings it back repaints.
class DescriptorOutput final : public OutputSink {
public:
    // signals, when given, tells a write when to give up waiting.
    explicit DescriptorOutput(int outputFd, const SignalWatch* signals = nullptr);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    void write(std::string_view bytes) override;
    bool gone() const { return gone_; }
    // The descriptor the bytes go to.
    int descriptor() const { return ownFd_ >= 0 ? ownFd_ : outputFd_; }

private:
    bool waitForRoom(int fd);

    int outputFd_;
    int ownFd_ = -1;
    bool terminal_ = false;
    const SignalWatch* signals_;
    bool gone_ = false;
};
