#include "core/BlockRewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RecordingLineWriter.h"
#include "core/RunError.h"
#include "core/RunStates.h"

namespace {

using Lines = std::vector<std::string>;

enum class Rule { Message, Feed, G64, ProgramEnd };

struct RewriteCase {
    Rule rule;
    std::string block;
    std::string mainProgramLine;
    std::string subprogramLine;
};

void apply(BlockRewriter& rewriter, Rule rule, const std::string& block, const TranslationState& state) {
    switch (rule) {
        case Rule::Message: rewriter.rewriteMessage(block); break;
        case Rule::Feed: rewriter.rewriteFeed(block); break;
        case Rule::G64: rewriter.insertG64(block); break;
        case Rule::ProgramEnd: rewriter.rewriteProgramEnd(block, state.kind); break;
    }
}

class BlockRewriterRules : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(BlockRewriterRules, WritesExactlyOneRewrittenLineInEitherMode) {
    const RewriteCase& c = GetParam();
    for (const bool subprogram : {false, true}) {
        SCOPED_TRACE(subprogram ? "subprogram" : "main program");
        RecordingLineWriter output;
        BlockRewriter rewriter(output);
        apply(rewriter, c.rule, c.block, subprogram ? subprogramState() : mainProgramState());
        EXPECT_EQ(output.lines, Lines{subprogram ? c.subprogramLine : c.mainProgramLine});
    }
}

const RewriteCase rewriteCases[] = {
    // message: from the 5th character of the block, wherever MSG stands
    {Rule::Message, "MSG CLAMP PART", "(CLAMP PART)", "(CLAMP PART)"},
    {Rule::Message, "N10 MSG TEXT", "(MSG TEXT)", "(MSG TEXT)"},
    {Rule::Message, "MSG", "()", "()"},
    {Rule::Message, "MSGA", "()", "()"},
    {Rule::Message, "MSG  A", "( A)", "( A)"},
    {Rule::Message, "MSG (X) ", "((X) )", "((X) )"},
    // feed: only the first F5000, also inside longer numbers
    {Rule::Feed, "N20 G01 X10 F5000", "N20 G01 X10 F1000", "N20 G01 X10 F1000"},
    {Rule::Feed, "F5000F5000", "F1000F5000", "F1000F5000"},
    {Rule::Feed, "G01 F5000.5 Z1", "G01 F1000.5 Z1", "G01 F1000.5 Z1"},
    {Rule::Feed, "F50000", "F10000", "F10000"},
    // G64: directly before the first Z, no blanks added
    {Rule::G64, "N20 G00 X0 Z5", "N20 G00 X0 G64Z5", "N20 G00 X0 G64Z5"},
    {Rule::G64, "Z", "G64Z", "G64Z"},
    {Rule::G64, "X0Z1Z2", "X0G64Z1Z2", "X0G64Z1Z2"},
    // program end: cut after the first M30 in both modes, M17 in a subprogram
    {Rule::ProgramEnd, "N900 M30", "N900 M30", "N900 M17"},
    {Rule::ProgramEnd, "N900 M30 M05", "N900 M30", "N900 M17"},
    {Rule::ProgramEnd, "N1 M30 M30", "N1 M30", "N1 M17"},
    {Rule::ProgramEnd, "M300", "M30", "M17"},
};

INSTANTIATE_TEST_SUITE_P(Table, BlockRewriterRules, ::testing::ValuesIn(rewriteCases));

// The rules share one line buffer; a long line must not leak into a
// shorter one written after it.
TEST(BlockRewriter, LaterShorterLineHoldsNothingOfAnEarlierOne) {
    RecordingLineWriter output;
    BlockRewriter rewriter(output);
    const TranslationState state = subprogramState();
    rewriter.rewriteFeed("N10 G01 X100 Z-20 F5000 M08");
    rewriter.rewriteMessage("MSG");
    rewriter.rewriteProgramEnd("M30", state.kind);
    rewriter.insertG64("Z1");
    EXPECT_EQ(output.lines, (Lines{"N10 G01 X100 Z-20 F1000 M08", "()", "M17", "G64Z1"}));
}

TEST(BlockRewriter, KeepsEveryByteAroundTheMarker) {
    RecordingLineWriter output;
    BlockRewriter rewriter(output);
    const std::string block("\xA0\0 F5000 \xFF ", 11);
    rewriter.rewriteFeed(block);
    EXPECT_EQ(output.lines, Lines{std::string("\xA0\0 F1000 \xFF ", 11)});
}

// The dispatcher never calls a rule without its marker; if it did, the cut
// before the marker would be an illegal argument, and nothing is written.
TEST(BlockRewriter, BlockWithoutItsMarkerRaisesIllegalArgument) {
    RecordingLineWriter output;
    BlockRewriter rewriter(output);
    const TranslationState state = mainProgramState();
    try {
        rewriter.rewriteProgramEnd("N1 M17", state.kind);
        FAIL() << "expected RunError";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::IllegalArgument);
    }
    EXPECT_TRUE(output.lines.empty());
}

}  // namespace
