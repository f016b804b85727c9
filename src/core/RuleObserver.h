#pragma once

#include <string_view>

#include "core/BlockRule.h"

// What the dispatcher did with one block, as the rule that took it saw it.
// The views hold until the next block is handled.
struct RuleReport {
    BlockRule rule = BlockRule::Copied;
    // The block as it was read.
    std::string_view before;
    // Where (from 1) the marker that chose the rule stands in the block: the
    // first DFS, MSG, F5000, Z or M30; for the feed, G64 and program-end
    // rules that is also where the rule made its change. 1 for a block that
    // was dropped or copied.
    int position = 1;
    // The line the block became (the header line for a header block); empty
    // for a dropped block.
    std::string_view after;
    // A header block's comment line (empty when none was written) and its
    // number field as it stood after the text up to its first P was taken
    // off, before a subprogram's renumbering.
    std::string_view commentLine;
    std::string_view numberField;
};

// Told of every block the dispatcher handles, in order, once its lines have
// been written. A block that fails is not reported. Without an observer the
// dispatcher makes no report at all.
class RuleObserver {
public:
    virtual ~RuleObserver() = default;
    virtual void ruleApplied(const RuleReport& report) = 0;
};
