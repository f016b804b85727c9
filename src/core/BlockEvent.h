#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/BlockRule.h"
#include "core/RuleObserver.h"

// One block of the input once it is converted and its lines have gone to
// the output: the one thing the observers of a conversion are told, in
// input order, whichever way the conversion went about it. The views hold
// until the next event.
struct BlockEvent {
    // Where the block begins in the input file: its line (the LF bytes
    // before it, plus one) and its byte column on that line, from 1.
    std::uint64_t line = 0;
    std::string_view block;  // as it was read
    BlockRule rule = BlockRule::Copied;
    std::size_t lineCount = 0;  // the lines written for it
    // Those lines, without their line ends, for an observer that asked for
    // them; empty otherwise.
    std::span<const std::string_view> lines;
    // What the rule saw and did (where it acted, what it wrote), for an
    // observer that asked for it; nullptr when the block's handler makes
    // no report or no observer reads this one.
    const RuleReport* report = nullptr;
    // The data ended inside the block's line, not after its line end.
    bool endedInsideLine = false;
    // What the observer told found in that report by itself, when it has a
    // way to find facts in one; otherwise 0.
    std::uint32_t facts = 0;
    std::uint64_t column = 1;
};
