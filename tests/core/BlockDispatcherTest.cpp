#include "core/BlockDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BlockRewriter.h"
#include "core/HeaderTranslator.h"
#include "core/RecordingLineWriter.h"
#include "core/RunError.h"
#include "core/RunStates.h"

namespace {

using Lines = std::vector<std::string>;

// A dispatcher wired to the real rules, all writing to one recorded output,
// as in a run.
class Dispatcher {
public:
    explicit Dispatcher(TranslationState startState) : state(startState) {}

    Lines handle(const std::vector<std::string>& blocks) {
        for (const std::string& block : blocks) {
            rules.push_back(dispatcher_.handleBlock(block, state));
        }
        return output_.lines;
    }

    TranslationState state;
    std::vector<BlockRule> rules;

private:
    RecordingLineWriter output_;
    BlockDispatcher dispatcher_{output_};
};

struct SingleBlockCase {
    std::string block;
    Lines output;
    bool firstZDoneAfter;
};

std::ostream& operator<<(std::ostream& out, const SingleBlockCase& c) {
    return out << '"' << c.block << '"';
}

class DispatchAtRunStart : public ::testing::TestWithParam<SingleBlockCase> {};

TEST_P(DispatchAtRunStart, PicksAtMostOneRuleByTheFixedOrder) {
    const SingleBlockCase& c = GetParam();
    Dispatcher dispatcher(mainProgramState());
    EXPECT_EQ(dispatcher.handle({c.block}), c.output);
    EXPECT_EQ(dispatcher.state.firstZDone, c.firstZDoneAfter);
}

const SingleBlockCase atRunStart[] = {
    // at most one character: dropped, even a lone Z
    {"", {}, false},
    {"%", {}, false},
    {" ", {}, false},
    {"Z", {}, false},
    // two characters without a marker: copied
    {"G0", {"G0"}, false},
    {"  ", {"  "}, false},
    {"Z1", {"G64Z1"}, true},
    // DFS before everything, and a header never sets firstZDone
    {"DFS,P1,Z MSG F5000 M30,", {"% MPF 1", "(Z MSG F5000 M30)"}, false},
    // MSG before F5000, Z and M30
    {"MSG Z F5000 M30", {"(Z F5000 M30)"}, false},
    // F5000 before Z: no G64, firstZDone stays false
    {"N1 Z1 F5000 M30", {"N1 Z1 F1000 M30"}, false},
    // the G64 block is not examined for M30
    {"N5 Z0 M30", {"N5 G64Z0 M30"}, true},
    {"N40 M30", {"N40 M30"}, false},
    // markers count inside longer words and numbers
    {"N1 M300", {"N1 M30"}, false},
    {"N1 F50000", {"N1 F10000"}, false},
    {"N1 XZY", {"N1 XG64ZY"}, true},
    // lower case never matches
    {"g0 x5 z2", {"g0 x5 z2"}, false},
    {"dfs,p1,c, msg f5000 m30", {"dfs,p1,c, msg f5000 m30"}, false},
    // a copied block keeps every byte, trailing blanks and zero bytes included
    {std::string("N1 \0\xFF X1  ", 10), {std::string("N1 \0\xFF X1  ", 10)}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, DispatchAtRunStart, ::testing::ValuesIn(atRunStart));

TEST(BlockDispatcher, OnceFirstZDoneBlocksWithZAreOnlyTestedForM30) {
    for (const bool subprogram : {false, true}) {
        SCOPED_TRACE(subprogram ? "subprogram" : "main program");
        TranslationState state = subprogram ? subprogramState() : mainProgramState();
        state.firstZDone = true;
        Dispatcher dispatcher(state);
        EXPECT_EQ(dispatcher.handle({"N1 G0 Z1", "N2 Z0 M30"}),
                  (Lines{"N1 G0 Z1", subprogram ? "N2 Z0 M17" : "N2 Z0 M30"}));
        EXPECT_TRUE(dispatcher.state.firstZDone);
    }
}

TEST(BlockDispatcher, OnlyTheFirstBlockToReachTheZTestGetsG64) {
    Dispatcher dispatcher(mainProgramState());
    EXPECT_EQ(dispatcher.handle({"N10 G0 X5 Z2 F5000", "N20 G0 Z1", "N30 G1 Z-3", "N40 M30"}),
              (Lines{"N10 G0 X5 Z2 F1000", "N20 G0 G64Z1", "N30 G1 Z-3", "N40 M30"}));
}

TEST(BlockDispatcher, ProgramEndInTheG64BlockStaysButALaterOneBecomesM17) {
    Dispatcher dispatcher(subprogramState());
    EXPECT_EQ(dispatcher.handle({"N5 Z0 M30", "N9 M30"}), (Lines{"N5 G64Z0 M30", "N9 M17"}));
}

TEST(BlockDispatcher, HeaderHoldingZLeavesG64ForTheNextBlockWithZ) {
    Dispatcher dispatcher(mainProgramState());
    EXPECT_EQ(dispatcher.handle({"DFS,P5,ZERO,", "N1 Z5"}), (Lines{"% MPF 5", "(ZERO)", "N1 G64Z5"}));
}

TEST(BlockDispatcher, UntranslatableHeaderRaisesAndLeavesNoLineOfItsOwn) {
    Dispatcher dispatcher(subprogramState());
    dispatcher.handle({"N1 G0"});
    EXPECT_THROW(dispatcher.handle({"DFS,P1001,Z"}), RunError);
    EXPECT_THROW(dispatcher.handle({"DFS,P99999,Z,"}), RunError);
    EXPECT_EQ(dispatcher.handle({}), Lines{"N1 G0"});
    EXPECT_FALSE(dispatcher.state.firstZDone);
}

struct ProgramLine {
    std::string block;
    Lines mainProgram;
    Lines subprogram;
};

const ProgramLine shortProgram[] = {
    {"%", {}, {}},
    {"DFS,P1001,FLANGE,", {"% MPF 1001", "(FLANGE)"}, {"% SPF 101", "(FLANGE)"}},
    {"N10 G90 G0 X0 Z5 F5000", {"N10 G90 G0 X0 Z5 F1000"}, {"N10 G90 G0 X0 Z5 F1000"}},
    {"MSG CLAMP", {"(CLAMP)"}, {"(CLAMP)"}},
    {"", {}, {}},
    {"N20 G1 Z-2", {"N20 G1 G64Z-2"}, {"N20 G1 G64Z-2"}},
    {"N30 G0 Z5", {"N30 G0 Z5"}, {"N30 G0 Z5"}},
    {"N40 M30", {"N40 M30"}, {"N40 M17"}},
};

TEST(BlockDispatcher, ShortProgramInBothModes) {
    for (const bool subprogram : {false, true}) {
        SCOPED_TRACE(subprogram ? "subprogram" : "main program");
        Dispatcher dispatcher(subprogram ? subprogramState() : mainProgramState());
        Lines expected;
        for (const ProgramLine& line : shortProgram) {
            SCOPED_TRACE(line.block);
            const Lines& produced = subprogram ? line.subprogram : line.mainProgram;
            expected.insert(expected.end(), produced.begin(), produced.end());
            EXPECT_EQ(dispatcher.handle({line.block}), expected);
        }
        EXPECT_TRUE(dispatcher.state.firstZDone);
    }
}

}  // namespace
