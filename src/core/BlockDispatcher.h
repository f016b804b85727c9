#pragma once

#include <string_view>

#include "core/BlockRewriter.h"
#include "core/BlockRule.h"
#include "core/HeaderTranslator.h"
#include "core/LineWriter.h"
#include "core/RuleObserver.h"
#include "core/TranslationState.h"

// Decides what the output program receives for each block: nothing (blocks
// of at most one character), the output of exactly one rule, or the block
// unchanged. The rule is chosen by substring tests in a fixed order: DFS,
// MSG, F5000, the first Z of the run, M30; the first that matches wins. The
// dispatcher owns its rules, and they all write to its output.
class BlockDispatcher {
public:
    explicit BlockDispatcher(LineWriter& output);
    BlockDispatcher(const BlockDispatcher&) = delete;
    BlockDispatcher& operator=(const BlockDispatcher&) = delete;

    // Sets state.firstZDone once the G64 insertion has been applied, and
    // tells which rule took the block.
    BlockRule handleBlock(std::string_view block, TranslationState& state);

    // The two halves of handleBlock: the rule that takes the block in this
    // state, and that rule's work. A caller that must know which rule
    // failed on a block asks first, then applies.
    static BlockRule ruleFor(std::string_view block, const TranslationState& state);
    void apply(BlockRule rule, std::string_view block, TranslationState& state);

    // From now on every handled block is reported to the observer (nullptr:
    // to no one). The observer sees the same rule, positions and lines that
    // the output receives.
    void observe(RuleObserver* observer);

private:
    void report(BlockRule rule, std::string_view block, std::string_view marker, std::string_view line);

    HeaderTranslator headerTranslator_;
    BlockRewriter rewriter_;
    LineWriter& output_;
    RuleObserver* observer_ = nullptr;
};
