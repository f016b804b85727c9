#pragma once

#include <string_view>

// Where the renderer's bytes go: the terminal in the program, a string in
// tests. A sink whose terminal has gone away drops what it is given.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
    // Whether every byte given so far went out: none dropped, no write cut
    // short. Only then does the terminal's cursor stand where the last
    // frame left it.
    virtual bool everythingWritten() const { return true; }
};
