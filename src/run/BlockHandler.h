#pragma once

#include <string_view>

#include "run/RunState.h"

// Connection point of the run driver for the handling of one block: writes
// whatever the output program receives for it.
class BlockHandler {
public:
    virtual ~BlockHandler() = default;
    virtual void handleBlock(std::string_view block, RunState& state) = 0;
};
