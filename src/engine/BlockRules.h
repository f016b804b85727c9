#pragma once

#include <memory>

#include "core/LineWriter.h"
#include "engine/BlockHandler.h"

// Makes the block handlers of a conversion, one for each output its lines
// go to: the run's own, and one for each chunk converted apart. Every
// handler made gives the same lines for a block from the same carried
// state.
class BlockRules {
public:
    virtual ~BlockRules() = default;
    virtual std::unique_ptr<BlockHandler> handlerFor(LineWriter& output) const = 0;
};
