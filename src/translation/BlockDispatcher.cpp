#include "translation/BlockDispatcher.h"

#include "text/TextOperations.h"

namespace {

// Markers are matched byte for byte anywhere in the block, so lower case
// never matches and M300 or F50000 count as holding M30 or F5000.
bool contains(std::string_view block, std::string_view marker) {
    return TextPrimitives::find(block, marker) > 0;
}

}  // namespace

BlockDispatcher::BlockDispatcher(HeaderTranslator& headerTranslator, BlockRewriter& rewriter,
                                 LineWriter& output)
    : headerTranslator_(headerTranslator), rewriter_(rewriter), output_(output) {}

void BlockDispatcher::handleBlock(std::string_view block, RunState& state) {
    if (TextPrimitives::textLength(block) <= 1) {
        return;  // empty lines and lone characters such as "%" are dropped
    }
    if (contains(block, "DFS")) {
        headerTranslator_.translateHeader(block, state);
        return;
    }
    if (contains(block, "MSG")) {
        rewriter_.rewriteMessage(block);
        return;
    }
    if (contains(block, "F5000")) {
        rewriter_.rewriteFeed(block);
        return;
    }
    // Only the first block of the run that gets this far with a Z receives
    // G64; that block is not examined for M30.
    if (!state.firstZDone && contains(block, "Z")) {
        rewriter_.insertG64(block);
        state.firstZDone = true;
        return;
    }
    if (contains(block, "M30")) {
        rewriter_.rewriteProgramEnd(block, state);
        return;
    }
    // Copied byte for byte, straight from the caller's buffer.
    output_.writeLine(block);
}
