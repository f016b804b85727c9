#pragma once

#include "core/BlockDispatcher.h"
#include "core/ConversionFailure.h"
#include "core/LineWriter.h"
#include "core/RuleObserver.h"
#include "core/RunError.h"
#include "engine/BlockHandler.h"

// The block dispatcher with its rules, connected as the run's block
// handler: the one place both front ends get their translation from. A
// block that its rule cannot convert ends the run as a ConversionFailed
// that names the block, its line and the rule, with the run-time error
// number and source line the rule raised; a failure of the output passes
// through as it came.
class BlockTranslation final : public BlockHandler {
public:
    explicit BlockTranslation(LineWriter& output) : dispatcher_(output) {}

    BlockRule handleBlock(std::string_view block, RunState& state) override {
        const BlockRule rule = BlockDispatcher::ruleFor(block, state.translation);
        try {
            dispatcher_.apply(rule, block, state.translation);
        } catch (const ConversionFailed&) {
            throw;
        } catch (const RunError& error) {
            throw ConversionFailed(ConversionFailure::ofBlock(state.linesRead, block, error.number(), rule),
                                   error.locator());
        }
        return rule;
    }

    // Every block handled from now on is reported to the observer.
    void observe(RuleObserver* observer) { dispatcher_.observe(observer); }

private:
    BlockDispatcher dispatcher_;
};
