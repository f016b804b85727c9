#pragma once

#include <optional>
#include <string>

// What the terminal named by TERM can do, as the system's terminal
// database (terminfo) describes it: whether it can show the screen at all
// (it positions the cursor by the ANSI sequences the renderer sends),
// whether it shows colours, and whether it answers a request for the
// cursor's position.
struct TerminalCapabilities {
    std::string type;            // TERM, as the environment gives it; empty when unset
    bool described = false;      // the database knows the type
    bool positions = false;      // it moves the cursor with ESC [ row ; column H
    bool colours = false;        // at least the eight ANSI colours
    bool reportsCursor = false;  // it answers ESC [ 6 n with ESC [ row ; column R

    // The terminal of the descriptor, by TERM.
    static TerminalCapabilities ofTerminal(int fd);

    // Why the screen cannot be shown on such a terminal, in words for the
    // operator; nothing when it can.
    std::optional<std::string> whyNoScreen() const;
};
