#pragma once

#include <string_view>

#include "core/BlockRule.h"
#include "core/RuleObserver.h"
#include "engine/CarriedState.h"
#include "engine/RunState.h"

// Connection point of the run driver for the handling of one block: writes
// whatever the output program receives for it, and tells which rule did.
//
// A handler declares the state that crosses blocks: `carried` is all that
// handling a block reads of what the blocks before it did, and `resume`
// puts it back. Unless a handler says otherwise that is the translation
// state of the run, the one thing the dispatcher's rules read besides the
// block.
class BlockHandler {
public:
    virtual ~BlockHandler() = default;
    virtual BlockRule handleBlock(std::string_view block, RunState& state) = 0;

    virtual CarriedState carried(const RunState& state) const { return CarriedState(state.translation); }
    virtual void resume(const CarriedState& carried, RunState& state) {
        state.translation = carried.as<TranslationState>();
    }

    // Every block handled from now on is reported to the observer (nullptr:
    // to no one); a handler whose rules make no reports tells no one.
    virtual void observe(RuleObserver*) {}
};
