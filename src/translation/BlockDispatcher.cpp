#include "translation/BlockDispatcher.h"

#include "text/TextOperations.h"
#include "translation/BlockMarkers.h"

BlockDispatcher::BlockDispatcher(LineWriter& output) : headerTranslator_(output), rewriter_(output), output_(output) {}

BlockRule BlockDispatcher::handleBlock(std::string_view block, TranslationState& state) {
    if (TextPrimitives::textLength(block) <= 1) {
        return BlockRule::Dropped;  // empty lines and lone characters such as "%" are dropped
    }
    // Markers are matched byte for byte anywhere in the block, so lower case
    // never matches and M300 or F50000 count as holding M30 or F5000.
    const BlockMarkers markers = BlockMarkers::of(block);
    if (markers.dfs) {
        headerTranslator_.translateHeader(block, state.kind);
        return BlockRule::Header;
    }
    if (markers.msg) {
        rewriter_.rewriteMessage(block);
        return BlockRule::Message;
    }
    if (markers.f5000) {
        rewriter_.rewriteFeed(block);
        return BlockRule::Feed;
    }
    // Only the first block of the run that gets this far with a Z receives
    // G64; that block is not examined for M30.
    if (!state.firstZDone && markers.z) {
        rewriter_.insertG64(block);
        state.firstZDone = true;
        return BlockRule::G64;
    }
    if (markers.m30) {
        rewriter_.rewriteProgramEnd(block, state.kind);
        return BlockRule::ProgramEnd;
    }
    // Copied byte for byte, straight from the caller's buffer.
    output_.writeLine(block);
    return BlockRule::Copied;
}
