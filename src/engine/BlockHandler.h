#pragma once

#include <string_view>

#include "core/BlockRule.h"
#include "engine/RunState.h"

// Connection point of the run driver for the handling of one block: writes
// whatever the output program receives for it, and tells which rule did.
class BlockHandler {
public:
    virtual ~BlockHandler() = default;
    virtual BlockRule handleBlock(std::string_view block, RunState& state) = 0;
};
