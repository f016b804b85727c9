#pragma once

#include <optional>

// Asks the terminal where its cursor stands now, in the terminal's own rows
// and columns counted from 1: after a resize the terminal may have moved
// what it shows (pulled lines back from its scrollback, pushed some into
// it), and the renderer finds its screen again by the cursor it left.
class CursorReport {
public:
    struct Answer {
        int row;
        int column;
    };
    virtual ~CursorReport() = default;
    // Nothing when the terminal does not answer in time.
    virtual std::optional<Answer> ask() = 0;
};
