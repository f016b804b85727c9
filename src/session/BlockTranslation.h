#pragma once

#include "session/BlockHandler.h"
#include "translation/BlockDispatcher.h"
#include "translation/LineWriter.h"

// The block dispatcher with its rules, connected as the run's block
// handler: the one place both front ends get their translation from.
class BlockTranslation final : public BlockHandler {
public:
    explicit BlockTranslation(LineWriter& output) : dispatcher_(output) {}

    BlockRule handleBlock(std::string_view block, RunState& state) override {
        return dispatcher_.handleBlock(block, state.translation);
    }

private:
    BlockDispatcher dispatcher_;
};
