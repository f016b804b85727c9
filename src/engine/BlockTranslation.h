#pragma once

#include <memory>

#include "core/BlockDispatcher.h"
#include "core/ConversionFailure.h"
#include "core/LineWriter.h"
#include "core/RuleObserver.h"
#include "core/RunError.h"
#include "engine/BlockHandler.h"
#include "engine/BlockRules.h"

// The block dispatcher with its rules, connected as the run's block
// handler: the one place both front ends get their translation from. A
// block that its rule cannot convert ends the run as a ConversionFailed
// that names the block, its line and the rule, with the run-time error
// number and source line the rule raised; a failure of the output passes
// through as it came. Its state that crosses blocks is the translation
// state, as the dispatcher declares it.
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
            throw ConversionFailed(
                ConversionFailure::ofBlock(state.blockLine, state.blockColumn, block, error.number(), rule),
                error.locator());
        }
        return rule;
    }

    void observe(RuleObserver* observer) override { dispatcher_.observe(observer); }

    // The dispatcher's rules, for a conversion that needs a translation for
    // each of its outputs.
    class Rules final : public BlockRules {
    public:
        std::unique_ptr<BlockHandler> handlerFor(LineWriter& output) const override {
            return std::make_unique<BlockTranslation>(output);
        }
    };

private:
    BlockDispatcher dispatcher_;
};
