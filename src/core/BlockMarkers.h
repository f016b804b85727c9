#pragma once

#include <string_view>

// Which of the five markers a block holds anywhere, byte for byte (upper
// case as written): "DFS", "MSG", "F5000", "Z", "M30". All five are found
// in one pass over the block, since every block of a conversion is tested
// for them and most hold none of the rules' markers.
struct BlockMarkers {
    bool dfs = false;
    bool msg = false;
    bool f5000 = false;
    bool z = false;
    bool m30 = false;

    static BlockMarkers of(std::string_view block);
    bool operator==(const BlockMarkers&) const = default;
};
