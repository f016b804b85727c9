#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/serial/SerialProfile.h"

// The file name a received program is saved under, from its header: a
// CC-300 "DFS,P1001,..." by the profile's CC-300 pattern (P1001.iso), an
// 850 "% MPF 1001" or "% SPF 101" by its 850 pattern (MPF1001.sim,
// SPF101.sim). What comes from the header is the control's text, not a
// path: only letters, digits, '-', '_' and '.' are kept of it, each other
// byte becomes '_', and a name that would still begin with '.' or hold
// ".." is not taken. So a header can never name a file outside the folder
// the programs are saved in. A program without a header, or whose header
// gives no usable name, is named by its place in the transmission
// (program-2.txt).
class ReceivedName {
public:
    // `place` counts the programs of the transmission from 1.
    static std::string of(const std::vector<std::string>& blocks, const SerialProfile& profile, std::size_t place);
    // The header's text made safe as a part of a file name; empty when
    // nothing usable is left.
    static std::string safe(std::string_view text);
};
