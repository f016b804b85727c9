#pragma once

#include "platform/SizeSource.h"

// The size of the terminal on an output file descriptor; 80 by 25 when the
// descriptor is no terminal (or says nothing useful), so that a file or pipe
// gets the whole screen.
class DescriptorSize final : public SizeSource {
public:
    explicit DescriptorSize(int outputFd) : outputFd_(outputFd) {}

    TerminalSize size() override;

private:
    int outputFd_;
};
