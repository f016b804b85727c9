#pragma once

// The size of the terminal the screen is drawn on, in character cells.
struct TerminalSize {
    int rows = 25;
    int columns = 80;
    bool operator==(const TerminalSize&) const = default;
};

// Tells the renderer how large the terminal is now.
class SizeSource {
public:
    virtual ~SizeSource() = default;
    virtual TerminalSize size() = 0;
};
