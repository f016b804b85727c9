#pragma once

// What the dispatcher did with one block: which rule wrote its lines, or
// that it was dropped or copied unchanged.
enum class BlockRule {
    Dropped,     // at most one character: nothing written
    Header,      // DFS: the program header line, and a comment line
    Message,     // MSG: a comment line
    Feed,        // F5000 became F1000
    G64,         // G64 put before the run's first Z
    ProgramEnd,  // cut after M30, M17 in a subprogram
    Copied,      // written unchanged
};
