/*
 * Drives a BlockTranslation one block at a time and checks both ways it can answer: the BlockRule
 * it returns for a block it took, and the ConversionFailure carried by the exception it throws.
 * The failing cases go through failureOf, which builds a new translation and state for each case.
 * The last test keeps one translation and one state across all its blocks, so the order of its
 * calls matters.
 */
#include "engine/BlockTranslation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ConversionFailure.h"
#include "core/RecordingLineWriter.h"
#include "core/RunError.h"

namespace {

using Cause = ConversionFailure::Cause;

// An output that fails its first write as batch mode's buffered writer does.
class FailingOutput final : public LineWriter {
public:
    void writeLine(std::string_view) override {
        throw ConversionFailed(ConversionFailure::ofFile(Cause::WriteOutput, {ErrorNumber::DiskFull, "disk full"}));
    }
};

struct FailedBlockCase {
    const char* label;
    std::string block;
    ProgramKind kind;
    bool outputFails;
    Cause cause;
    int number;
    std::optional<BlockRule> rule;
};

std::optional<ConversionFailure> failureOf(const FailedBlockCase& c) {
    RecordingLineWriter recorded;
    FailingOutput failing;
    // The cast gives both arms the common type LineWriter&; the two writers are unrelated classes,
    // and the conditional would not compile without it.
    BlockTranslation translation(c.outputFails ? static_cast<LineWriter&>(failing) : recorded);
    RunState state;
    state.translation.kind = c.kind;
    // Three different values, so that the 7 and 3 expected below can only come from blockLine and
    // blockColumn and not from linesRead.
    state.linesRead = 5;
    state.blockLine = 7;
    state.blockColumn = 3;
    try {
        translation.handleBlock(c.block, state);
    } catch (const ConversionFailed& failed) {
        EXPECT_EQ(failed.number(), failed.failure().number);
        return failed.failure();
    }
    // No exception gives an empty optional, which ASSERT_TRUE in the test stops at before a field
    // is read.
    return std::nullopt;
}

// A block its rule cannot convert is named with its line, the block and
// the rule that took it; a failure of the output is the output's, even on
// a block whose rule would have failed too.
TEST(BlockTranslation, TellsWhichRuleFailedOnTheBlock) {
    const FailedBlockCase cases[] = {
        {"header without three commas", "DFS,P1001,X", ProgramKind::Main, false, Cause::Block,
         ErrorNumber::IllegalArgument, BlockRule::Header},
        {"subprogram number out of range", "N5 DFS,P99999,X,", ProgramKind::Subprogram, false, Cause::Block,
         ErrorNumber::Overflow, BlockRule::Header},
        {"output full on a copied block", "N1 G0 X1", ProgramKind::Main, true, Cause::WriteOutput,
         ErrorNumber::DiskFull, std::nullopt},
        {"output full on a header block", "DFS,P1001,X,", ProgramKind::Main, true, Cause::WriteOutput,
         ErrorNumber::DiskFull, std::nullopt},
    };
    for (const FailedBlockCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<ConversionFailure> failure = failureOf(c);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, c.cause);
        EXPECT_EQ(failure->number, c.number);
        EXPECT_EQ(failure->rule, c.rule);
        if (c.cause == Cause::Block) {
            EXPECT_EQ(failure->line, 7U);
            EXPECT_EQ(failure->column, 3U);
            EXPECT_EQ(failure->block, c.block);
        }
    }
}

TEST(BlockTranslation, ReturnsTheRuleThatTookABlock) {
    RecordingLineWriter output;
    BlockTranslation translation(output);
    RunState state;
    state.translation.kind = ProgramKind::Main;
    EXPECT_EQ(translation.handleBlock("DFS,P1001,X,", state), BlockRule::Header);
    // The first Z after the header goes to the G64 rule; the Z of the next block is merely copied,
    // because the shared state has moved on.
    EXPECT_EQ(translation.handleBlock("N2 G0 Z5", state), BlockRule::G64);
    EXPECT_EQ(translation.handleBlock("N3 G0 Z6", state), BlockRule::Copied);
    EXPECT_EQ(translation.handleBlock("%", state), BlockRule::Dropped);
}

}  // namespace
