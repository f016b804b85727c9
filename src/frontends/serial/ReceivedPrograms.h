#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/serial/SerialProfile.h"

// A transmission from a control, made into its programs as its bytes come.
// The parity bit of a 7-bit profile is taken off, and NUL, DC1 to DC4 and
// the other control bytes but the line ends are dropped, so that the leader,
// the trailer, the handshake and noise leave nothing. CR, LF and CR LF
// each end a block. Blank blocks before the first program are leader. The
// end block ends the transmission (where start and end are the same
// character, the first such block begins it); so does the first program's
// end (M30, M02, M17) when the profile says so.
//
// A transmission may hold several programs: a new one begins at a header
// (a CC-300 "DFS" block, an 850 "% MPF" or "% SPF" block) after a program
// that has one or has other blocks than its start block, and at the first
// block after a program's end block.
class ReceivedPrograms {
public:
    struct Program {
        std::vector<std::string> blocks;
        bool ended = false;  // its end block (M30, M02, M17) came
    };

    explicit ReceivedPrograms(const SerialProfile& profile) : profile_(profile) {}

    // Takes the next bytes; returns true once the transmission has ended
    // (what comes after it is not looked at).
    bool take(std::string_view bytes);
    // The programs so far; a block not yet ended counts as a block.
    std::vector<Program> finish();
    bool ended() const { return ended_; }
    std::size_t blocks() const { return blocks_; }

    // Whether the block ends a program: its words hold M30, M02 or M17.
    static bool isProgramEnd(std::string_view block);
    // Whether the block is a program header of either control.
    static bool isHeader(std::string_view block);

private:
    void takeBlock(std::string block);
    void closeProgram();

    const SerialProfile& profile_;
    std::string partial_;
    bool afterCr_ = false;
    bool begun_ = false;
    bool ended_ = false;
    std::size_t blocks_ = 0;
    Program current_;
    std::vector<Program> programs_;
};
