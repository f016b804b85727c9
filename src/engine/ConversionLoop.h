#pragma once

#include <string_view>

#include "core/BlockRule.h"
#include "engine/BlockHandler.h"
#include "engine/RunState.h"
#include "io/LineReader.h"

// What the conversion does around each block: before a block is handled
// it looks at the break flag and gives the caller its turn (the dialogue's
// break key and progress line); after it, the block's event is told to the
// observers, or kept for them when the block was converted apart.
class BlockSteps {
public:
    virtual ~BlockSteps() = default;
    // After the block is read and counted in linesRead, before it is handled.
    virtual void beforeBlock(std::string_view block, const RunState& state) = 0;
    // After the block's lines have gone to the output.
    virtual void afterBlock(std::string_view block, BlockRule rule, const RunState& state) = 0;
};

// The conversion loop of both front ends: every block of the input, in
// order, from the line reader through the block handler to the output its
// rules write to. A RunError from any of them ends the loop.
namespace ConversionLoop {

void convert(LineReader& input, BlockHandler& blocks, BlockSteps& steps, RunState& state);

}  // namespace ConversionLoop
