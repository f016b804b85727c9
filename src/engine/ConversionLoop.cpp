#include "engine/ConversionLoop.h"

void ConversionLoop::convert(LineReader& input, BlockHandler& blocks, BlockSteps& steps, RunState& state) {
    while (!input.atEnd()) {
        const LineReader::Place place = input.nextPlace();
        state.blockLine = place.line;
        state.blockColumn = place.column;
        // The block is seen where it stands in the reader's buffer when it
        // lies there whole; it holds until the next read.
        const std::string_view block = input.nextLine(state.currentBlock);
        ++state.linesRead;
        steps.beforeBlock(block, state);
        const BlockRule rule = blocks.handleBlock(block, state);
        steps.afterBlock(block, rule, state);
    }
}
