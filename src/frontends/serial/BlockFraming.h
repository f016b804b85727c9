#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/serial/SerialProfile.h"

// A program's blocks as the profile puts them on the line: the leader, the
// start block, each block with the profile's end of block, the end block
// and the trailer. A program whose first block already begins with the
// start character (the CC-300's "%", the 850's "% MPF 1001") gets no second
// one, nor one whose last block is the end character another end block.
//
// Nothing goes out that the profile does not allow: in a 7-bit profile no
// byte above 127, and never NUL, DC1 to DC4 or ETX inside the text, which
// the control would take for its own signals. Such a program is refused
// whole, before its first byte, naming the line and the column.
class BlockFraming {
public:
    struct Framed {
        std::string bytes;        // the whole transmission
        std::size_t leader = 0;   // its first bytes are the leader,
        std::size_t trailer = 0;  // and its last the trailer
        std::string problem;      // why the program cannot be sent; empty: it can
    };

    static Framed frame(const std::vector<std::string>& blocks, const SerialProfile& profile);
    // Why the byte may not stand in a program's text under the profile, or
    // nothing.
    static std::string_view refusalOf(unsigned char byte, const SerialProfile& profile);
};
