#include "checks/WarningCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/BlockDispatcher.h"
#include "core/RecordingLineWriter.h"
#include "core/RunStates.h"

namespace {

using Names = std::vector<std::string>;

// Blocks run through the dispatcher with the check listening, as a
// conversion runs them; the names of the warnings found, in order.
struct CheckedRun {
    explicit CheckedRun(TranslationState start) : state(start), check(start.kind) { dispatcher.observe(&check); }

    Names handle(const std::vector<std::string>& blocks) {
        for (const std::string& block : blocks) dispatcher.handleBlock(block, state);
        Names names;
        for (const ProgramWarning& warning : check.warnings()) {
            names.emplace_back(Warnings::info(warning.warning).name);
        }
        return names;
    }

    TranslationState state;
    RecordingLineWriter output;
    BlockDispatcher dispatcher{output};
    WarningCheck check;
};

struct RowCase {
    std::string block;
    Names main;
    Names subprogram;
};

std::ostream& operator<<(std::ostream& out, const RowCase& c) {
    return out << '"' << c.block << '"';
}

class WorkedRow : public ::testing::TestWithParam<RowCase> {};

// Each row of the worked tables of the rules gets exactly the warnings its
// result deserves, in both modes.
TEST_P(WorkedRow, GetsTheWarningsItsResultDeserves) {
    const RowCase& c = GetParam();
    EXPECT_EQ(CheckedRun(mainProgramState()).handle({c.block}), c.main);
    EXPECT_EQ(CheckedRun(subprogramState()).handle({c.block}), c.subprogram);
}

const RowCase headerRows[] = {
    {"DFS,P1001,FLANGE 40,1", {}, {}},
    {"N5 DFS,P2015,TEXT,", {}, {}},
    {"DFS,1234,X,", {}, {}},
    {"DFS,P0012,,", {}, {}},
    {"DFS,AP12,C,", {}, {}},
    {"DFS,P1000,C,", {}, {}},
    {"DFS,P9999,C,", {}, {}},
    {"DFS,P31999,C,", {}, {}},
    {"DFS,P12.5,C,", {}, {"program-number"}},
    {"DFS,P13.5,C,", {}, {"program-number"}},
    {"DFS,P-1234,C,", {}, {"program-number"}},
    {",P7,NAME,DFS", {}, {}},
    {"DFS,P1,(A),", {"nested-parentheses"}, {"nested-parentheses"}},
    {"DFS,,C,", {"program-number"}, {"program-number"}},
    {"DFS,PP12,C,", {}, {"program-number"}},
    {"DFS,P12P,C,", {}, {"program-number"}},
    {"DFS,P 1001,C,", {}, {}},
    {"DFS,P1234 ,C D,E,F", {}, {}},
};
INSTANTIATE_TEST_SUITE_P(Headers, WorkedRow, ::testing::ValuesIn(headerRows));

const RowCase rewriteRows[] = {
    {"MSG CLAMP PART", {}, {}},
    {"N10 MSG TEXT", {"message-cut"}, {"message-cut"}},
    {"MSG", {}, {}},
    {"MSGA", {"message-cut"}, {"message-cut"}},
    {"MSG  A", {}, {}},
    {"MSG\tA", {}, {}},
    {"N20 G01 X10 F5000", {}, {}},
    {"F5000F5000", {"second-f5000"}, {"second-f5000"}},
    {"G01 F5000.5 Z1", {"feed-in-number"}, {"feed-in-number"}},
    {"F50000", {"feed-in-number"}, {"feed-in-number"}},
    {"F5000.05", {"feed-in-number"}, {"feed-in-number"}},
    // The same number, which the rewrite scales as meant.
    {"N20 G1 X10 F5000.", {}, {}},
    {"N20 G1 X10 F5000.0", {}, {}},
    {"N20 G1 X10 F5000.00 Y1", {}, {}},
    // A feed in a comment changes only the comment, and the feed after
    // it stays.
    {"N5 (F50000) X1", {}, {}},
    {"N5 (F50000) F5000", {"second-f5000"}, {"second-f5000"}},
    {"N5 F5000 (OLD F5000)", {}, {}},
    {"N20 G00 X0 Z5", {}, {}},
    // A lone Z never reaches the G64 rule: a block of one character is dropped.
    {"Z", {"dropped-block"}, {"dropped-block"}},
    {"XZ", {"g64-misplaced"}, {"g64-misplaced"}},
    {"(ZERO POINT)", {"g64-misplaced"}, {"g64-misplaced"}},
    {"N900 M30", {}, {}},
    {"N900 M30 M05", {"m30-cut"}, {"m30-cut"}},
    {"N1 M30 M30", {"m30-cut"}, {"m30-cut"}},
    {"M300", {"m30-in-number"}, {"m30-in-number"}},
    {"N9 M30.5", {"m30-in-number"}, {"m30-in-number"}},
    {"N9 M30.", {}, {}},
    {"N9 M30.0", {}, {}},
    {"N1 G0 (M30)", {"m30-in-comment"}, {"m30-in-comment"}},
    {"N5 Z0 M30", {}, {"m30-kept"}},
    {"N5 Z0 (FASE) M30", {}, {"m30-kept"}},
    // An M30 in a comment of a block that another rule takes ends nothing.
    {"N5 G0 X20 Z2 (GEWINDE M30X2)", {}, {}},
    {"N5 G1 X5 F5000 (FASE FUER M30)", {}, {}},
    // Block skip leaves out the block that gets the G64.
    {"/N20 G0 X82 Z0.5", {"g64-misplaced"}, {"g64-misplaced"}},
    {" /N20 G0 X82 Z0.5", {"g64-misplaced"}, {"g64-misplaced"}},
    {"N20 G0 X82 Z0.5 (/)", {}, {}},
    {"g0 x5 z2", {"lower-case"}, {"lower-case"}},
    // Past the first sixteen bytes, which are looked at together.
    {"N10 G1 X176.723 Z-4.819 F0.2 m30", {"lower-case"}, {"lower-case"}},
    {"N10 G1 X176.723 Y4.819 F0.2 \x84", {"non-ascii"}, {"non-ascii"}},
    {"N10 G1 X176.723 Y4.819 F0.2 (\x84)", {}, {}},
    {"G0", {}, {}},
    {"%", {}, {}},
    {" ", {}, {}},
    {"M", {"dropped-block"}, {"dropped-block"}},
};
INSTANTIATE_TEST_SUITE_P(Rewrites, WorkedRow, ::testing::ValuesIn(rewriteRows));

TEST(WarningCheck, TheWorkedShortProgramHasNoWarningInEitherMode) {
    const std::vector<std::string> blocks = {
        "%", "DFS,P1001,FLANGE,", "N10 G90 G0 X0 Z5 F5000", "MSG CLAMP", "", "N20 G1 Z-2", "N30 G0 Z5", "N40 M30"};
    for (const TranslationState start : {mainProgramState(), subprogramState()}) {
        CheckedRun run(start);
        EXPECT_EQ(run.handle(blocks), Names{});
        run.check.finishProgram(false, false);
        EXPECT_TRUE(run.check.warnings().empty());
    }
}

TEST(WarningCheck, TheFirstZAfterAFeedBlockIsCheckedWhereTheG64RuleTakesIt) {
    // The main-program run of the dispatcher: G64 goes to N20, the M30 of N40 is the end.
    CheckedRun run(subprogramState());
    EXPECT_EQ(run.handle({"DFS,P1,T,", "N10 G0 X5 Z2 F5000", "N20 G0 Z1", "N30 G1 Z-3", "N40 M30"}), Names{});
    run.check.finishProgram(false, false);
    EXPECT_TRUE(run.check.warnings().empty());
    ASSERT_TRUE(run.check.header());
    EXPECT_EQ(run.check.header()->line, "% SPF 1");
}

TEST(WarningCheck, ASubprogramThatEndsWithItsOwnM17HasNoWarning) {
    const struct {
        std::vector<std::string> blocks;
        Names names;
    } cases[] = {
        {{"DFS,P1,T,", "N10 G0 Z1", "N30 M17"}, {}},           {{"DFS,P1,T,", "N10 G0 Z1", "N30 G0 X1 M17 (BACK)"}, {}},
        {{"DFS,P1,T,", "N10 G0 Z1", "N30 M05"}, {"no-m17"}},   {{"DFS,P1,T,", "N10 G0 Z1", "N30 M170"}, {"no-m17"}},
        {{"DFS,P1,T,", "N10 G0 Z1", "N30 (M17)"}, {"no-m17"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks.back());
        CheckedRun run(subprogramState());
        run.handle(c.blocks);
        run.check.finishProgram(false, false);
        Names names;
        for (const ProgramWarning& warning : run.check.warnings()) {
            names.emplace_back(Warnings::info(warning.warning).name);
        }
        EXPECT_EQ(names, c.names);
    }
}

// Found only at the end, they are sorted in among the others by their places.
TEST(WarningCheck, WholeProgramWarningsStandInTheOrderOfTheirPlaces) {
    CheckedRun run(subprogramState());
    run.handle({"N1 G0", "N2 z0"});
    run.check.finishProgram(true, true);
    std::vector<ProgramWarning> expected = {
        {Warning::NoHeader, 1, 1, "the program has no DFS block: the output has no '% SPF' header", 1, {}},
        {Warning::NoM17, 2, 1, "no block reaches the program-end rule: the subprogram has no M17", 1, {}},
        {Warning::LowerCase, 2, 4, "'z' is not matched in another letter case: 'N2 z0' -> 'N2 z0'", 1, "N2 z0"},
        {Warning::CtrlZ, 2, 6, "a Ctrl-Z byte ends the data: what follows it is left out", 1, {}},
    };
    EXPECT_EQ(run.check.warnings(), expected);
}

// What the check is told is what the output received: the same lines.
class Listener final : public RuleObserver {
public:
    void ruleApplied(const RuleReport& report) override {
        if (!report.after.empty()) lines.emplace_back(report.after);
        if (!report.commentLine.empty()) lines.emplace_back(report.commentLine);
        rules.push_back(report.rule);
    }
    std::vector<std::string> lines;
    std::vector<BlockRule> rules;
};

TEST(WarningCheck, TheReportsCarryTheLinesAndRulesTheOutputGot) {
    for (const TranslationState start : {mainProgramState(), subprogramState()}) {
        TranslationState state = start;
        RecordingLineWriter output;
        BlockDispatcher dispatcher(output);
        Listener listener;
        dispatcher.observe(&listener);
        std::vector<BlockRule> rules;
        for (const std::string block : {"%", "DFS,P1001,FLANGE,", "N10 F5000", "MSG A", "N20 Z1", "G0", "N9 M30 M5"}) {
            rules.push_back(dispatcher.handleBlock(block, state));
        }
        EXPECT_EQ(listener.lines, output.lines);
        EXPECT_EQ(listener.rules, rules);
    }
}

// Each warning flags the text the rule acted on, from its column: a caret
// line or a SARIF region covers exactly those bytes, and the warning keeps
// its block, which stays the same wherever the block moves.
TEST(WarningCheck, EachWarningFlagsTheBytesTheRuleActedOn) {
    const struct {
        std::vector<std::string> blocks;
        bool subprogram;
        const char* name;
        std::size_t column;
        std::size_t length;
    } cases[] = {
        {{"N5 G1 X1 F50000"}, false, "feed-in-number", 10, 6},
        {{"G01 F5000.5 Z1"}, false, "feed-in-number", 5, 7},
        {{"N5 F5000 X1 F5000"}, false, "second-f5000", 13, 5},
        {{"N9 M300"}, false, "m30-in-number", 4, 4},
        {{"N9 M30.5 M05"}, false, "m30-in-number", 4, 5},
        // Blanks after the dropped text are no part of it.
        {{"N900 M30 M05 (A) "}, false, "m30-cut", 10, 7},
        {{"N6 G0 (SEE M30)"}, false, "m30-in-comment", 12, 3},
        {{"N10 MSG TEXT"}, false, "message-cut", 1, 4},
        {{"MSGA"}, false, "message-cut", 1, 4},
        {{"N5 (ZERO POINT)"}, false, "g64-misplaced", 5, 1},
        {{"DFS,P1,(A),"}, false, "nested-parentheses", 8, 1},
        {{"MSG (A)"}, false, "nested-parentheses", 5, 1},
        {{"DFS,PP12,T,"}, true, "program-number", 5, 4},
        // An empty number field flags the byte after its comma.
        {{"DFS,,C,"}, false, "program-number", 5, 1},
        {{"DFS,P1,T,", "DFS,P2,U,"}, false, "second-header", 1, 9},
        {{"N9 m30"}, false, "lower-case", 4, 3},
        {{"g0 x5 z2"}, false, "lower-case", 7, 1},
        {{"N10 G1 X1 \x84"}, false, "non-ascii", 11, 1},
        {{"M"}, false, "dropped-block", 1, 1},
        {{"N5 Z0 M30"}, true, "m30-kept", 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks.back());
        CheckedRun run(c.subprogram ? subprogramState() : mainProgramState());
        run.handle(c.blocks);
        const auto& found = run.check.warnings();
        const auto warning = std::find_if(found.begin(), found.end(), [&](const ProgramWarning& candidate) {
            return Warnings::info(candidate.warning).name == c.name;
        });
        ASSERT_NE(warning, found.end());
        EXPECT_EQ(warning->column, c.column);
        EXPECT_EQ(warning->length, c.length);
        EXPECT_EQ(warning->block, c.blocks.back());
    }
}

}  // namespace
