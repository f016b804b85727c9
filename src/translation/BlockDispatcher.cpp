#include "translation/BlockDispatcher.h"

#include "text/TextOperations.h"
#include "translation/BlockMarkers.h"

BlockDispatcher::BlockDispatcher(LineWriter& output) : headerTranslator_(output), rewriter_(output), output_(output) {}

void BlockDispatcher::observe(RuleObserver* observer) {
    observer_ = observer;
}

BlockRule BlockDispatcher::handleBlock(std::string_view block, TranslationState& state) {
    if (TextPrimitives::textLength(block) <= 1) {
        // Empty lines and lone characters such as "%" are dropped.
        if (observer_ != nullptr) observer_->ruleApplied({BlockRule::Dropped, block, 1, {}, {}, {}});
        return BlockRule::Dropped;
    }
    // Markers are matched byte for byte anywhere in the block, so lower case
    // never matches and M300 or F50000 count as holding M30 or F5000.
    const BlockMarkers markers = BlockMarkers::of(block);
    if (markers.dfs) {
        const HeaderTranslator::Translated lines = headerTranslator_.translateHeader(block, state.kind);
        if (observer_ != nullptr) {
            observer_->ruleApplied({BlockRule::Header, block, TextPrimitives::find(block, "DFS"), lines.headerLine,
                                    lines.commentLine, lines.numberField});
        }
        return BlockRule::Header;
    }
    if (markers.msg) {
        const std::string_view line = rewriter_.rewriteMessage(block);
        report(BlockRule::Message, block, "MSG", line);
        return BlockRule::Message;
    }
    if (markers.f5000) {
        const std::string_view line = rewriter_.rewriteFeed(block);
        report(BlockRule::Feed, block, "F5000", line);
        return BlockRule::Feed;
    }
    // Only the first block of the run that gets this far with a Z receives
    // G64; that block is not examined for M30.
    if (!state.firstZDone && markers.z) {
        const std::string_view line = rewriter_.insertG64(block);
        state.firstZDone = true;
        report(BlockRule::G64, block, "Z", line);
        return BlockRule::G64;
    }
    if (markers.m30) {
        const std::string_view line = rewriter_.rewriteProgramEnd(block, state.kind);
        report(BlockRule::ProgramEnd, block, "M30", line);
        return BlockRule::ProgramEnd;
    }
    // Copied byte for byte, straight from the caller's buffer.
    output_.writeLine(block);
    if (observer_ != nullptr) observer_->ruleApplied({BlockRule::Copied, block, 1, block, {}, {}});
    return BlockRule::Copied;
}

void BlockDispatcher::report(BlockRule rule, std::string_view block, std::string_view marker, std::string_view line) {
    if (observer_ == nullptr) return;
    // The same search the rule made for its marker.
    observer_->ruleApplied({rule, block, TextPrimitives::find(block, marker), line, {}, {}});
}
