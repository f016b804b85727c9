#pragma once

#include <string_view>

// Where the renderer's bytes go: the terminal in the program, a string in
// tests. A sink whose terminal has gone away drops what it is given.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
};
