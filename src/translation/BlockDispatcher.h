#pragma once

#include <string_view>

#include "run/BlockHandler.h"
#include "run/RunState.h"
#include "translation/BlockRewriter.h"
#include "translation/HeaderTranslator.h"
#include "translation/LineWriter.h"

// Decides what the output program receives for each block: nothing (blocks
// of at most one character), the output of exactly one rule, or the block
// unchanged. The rule is chosen by substring tests in a fixed order: DFS,
// MSG, F5000, the first Z of the run, M30; the first that matches wins.
class BlockDispatcher : public BlockHandler {
public:
    BlockDispatcher(HeaderTranslator& headerTranslator, BlockRewriter& rewriter, LineWriter& output);

    // Sets state.firstZDone once the G64 insertion has been applied; reads
    // the subprogram answer only through the rules.
    void handleBlock(std::string_view block, RunState& state) override;

private:
    HeaderTranslator& headerTranslator_;
    BlockRewriter& rewriter_;
    LineWriter& output_;
};
