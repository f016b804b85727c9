#pragma once

#include <cstddef>
#include <string_view>

// Where a write to a terminal that was cut short left the terminal: in the
// middle of an escape sequence or of a UTF-8 character, whatever comes
// next would be read as part of it (a hand-back glued to `ESC [ 2 3` moves
// the cursor, or scrolls, instead of showing it). The rest of that one
// sequence or character must go first.
class SequenceCut {
public:
    // How many bytes at the start of `rest`, the part of a write that did
    // not go out, finish what the part that went out, `sent`, began; 0
    // when `sent` ends between two sequences and characters.
    static std::size_t completion(std::string_view sent, std::string_view rest);
};
