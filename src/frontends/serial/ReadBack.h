#pragma once

#include <string>
#include <vector>

#include "frontends/serial/SerialProfile.h"

// The check after a send: what the control sent back against what was
// sent. Only what the profile says the control changes is ignored: the
// start block the framing added (the leader, the trailer and the end of
// block characters never reach the blocks), and blanks at the ends of
// blocks when the control drops them. The differences are a unified diff
// in the form of --diff, sent block against received block.
class ReadBack {
public:
    // The diff's text; empty when the two are the same.
    static std::string differences(const std::vector<std::string>& sent, const std::vector<std::string>& received,
                                   const SerialProfile& profile, const std::string& sentLabel,
                                   const std::string& receivedLabel);
};
