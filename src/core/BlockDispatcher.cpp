#include "core/BlockDispatcher.h"

#include "core/BlockMarkers.h"
#include "core/TextOperations.h"

BlockDispatcher::BlockDispatcher(LineWriter& output) : headerTranslator_(output), rewriter_(output), output_(output) {}

void BlockDispatcher::observe(RuleObserver* observer) {
    observer_ = observer;
}

BlockRule BlockDispatcher::handleBlock(std::string_view block, TranslationState& state) {
    const BlockRule rule = ruleFor(block, state);
    apply(rule, block, state);
    return rule;
}

BlockRule BlockDispatcher::ruleFor(std::string_view block, const TranslationState& state) {
    // Empty lines and lone characters such as "%" are dropped.
    if (TextPrimitives::textLength(block) <= 1) return BlockRule::Dropped;
    // Markers are matched byte for byte anywhere in the block, so lower case
    // never matches and M300 or F50000 count as holding M30 or F5000.
    const BlockMarkers markers = BlockMarkers::of(block);
    if (markers.dfs) return BlockRule::Header;
    if (markers.msg) return BlockRule::Message;
    if (markers.f5000) return BlockRule::Feed;
    // Only the first block of the run that gets this far with a Z receives
    // G64; that block is not examined for M30.
    if (!state.firstZDone && markers.z) return BlockRule::G64;
    if (markers.m30) return BlockRule::ProgramEnd;
    return BlockRule::Copied;
}

void BlockDispatcher::apply(BlockRule rule, std::string_view block, TranslationState& state) {
    switch (rule) {
        case BlockRule::Dropped:
            if (observer_ != nullptr) observer_->ruleApplied({BlockRule::Dropped, block, 1, {}, {}, {}});
            return;
        case BlockRule::Header: {
            const HeaderTranslator::Translated lines = headerTranslator_.translateHeader(block, state.kind);
            if (observer_ != nullptr) {
                observer_->ruleApplied({BlockRule::Header, block, TextPrimitives::find(block, "DFS"), lines.headerLine,
                                        lines.commentLine, lines.numberField});
            }
            return;
        }
        case BlockRule::Message: report(rule, block, "MSG", rewriter_.rewriteMessage(block)); return;
        case BlockRule::Feed: report(rule, block, "F5000", rewriter_.rewriteFeed(block)); return;
        case BlockRule::G64: {
            const std::string_view line = rewriter_.insertG64(block);
            state.firstZDone = true;
            report(rule, block, "Z", line);
            return;
        }
        case BlockRule::ProgramEnd: report(rule, block, "M30", rewriter_.rewriteProgramEnd(block, state.kind)); return;
        case BlockRule::Copied:
            // Copied byte for byte, straight from the caller's buffer.
            output_.writeLine(block);
            if (observer_ != nullptr) observer_->ruleApplied({BlockRule::Copied, block, 1, block, {}, {}});
            return;
    }
}

void BlockDispatcher::report(BlockRule rule, std::string_view block, std::string_view marker, std::string_view line) {
    if (observer_ == nullptr) return;
    // The same search the rule made for its marker.
    observer_->ruleApplied({rule, block, TextPrimitives::find(block, marker), line, {}, {}});
}
