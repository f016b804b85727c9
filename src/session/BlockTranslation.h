#pragma once

#include "session/BlockHandler.h"
#include "translation/BlockDispatcher.h"
#include "translation/LineWriter.h"
#include "translation/RuleObserver.h"

// The block dispatcher with its rules, connected as the run's block
// handler: the one place both front ends get their translation from.
class BlockTranslation final : public BlockHandler {
public:
    explicit BlockTranslation(LineWriter& output) : dispatcher_(output) {}

    BlockRule handleBlock(std::string_view block, RunState& state) override {
        return dispatcher_.handleBlock(block, state.translation);
    }

    // Every block handled from now on is reported to the observer.
    void observe(RuleObserver* observer) { dispatcher_.observe(observer); }

private:
    BlockDispatcher dispatcher_;
};
