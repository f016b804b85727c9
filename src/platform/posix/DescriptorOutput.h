#pragma once

#include "platform/OutputSink.h"

// Writes to an output file descriptor, the terminal or whatever standard
// output is. Once a write fails (the terminal has gone, the pipe's reader
// has left) every later write is dropped: the program goes on and ends as
// it would, it just has nobody to show things to.
class DescriptorOutput final : public OutputSink {
public:
    explicit DescriptorOutput(int outputFd) : outputFd_(outputFd) {}

    void write(std::string_view bytes) override;
    bool gone() const { return gone_; }

private:
    int outputFd_;
    bool gone_ = false;
};
