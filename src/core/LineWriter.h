#pragma once

#include <string_view>

// Where the translation rules put their output lines. Each call is one
// whole line; the line end is the writer's business.
class LineWriter {
public:
    virtual ~LineWriter() = default;
    virtual void writeLine(std::string_view text) = 0;
};
