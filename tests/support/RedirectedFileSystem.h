#pragma once

#include "platform/posix/PosixFileSystem.h"

// The real file system, with the standard streams put on other
// descriptors (-1 for a stream that is closed), as a test needs them.
class RedirectedFileSystem : public PosixFileSystem {
public:
    RedirectedFileSystem(int input, int output, int error) : handles_{input, output, error} {}

    int standardHandle(Stream stream) override { return handles_[static_cast<std::size_t>(stream)]; }

private:
    std::array<int, 3> handles_;
};
