/*
 * Checks when the progress line is redrawn, what it looks like column by column, and how the lines
 * of an input are counted beforehand. The fixture owns one console and one indicator; its helper
 * blanks row 15, reports one more line read, and reads the row back, so that a redraw shows as
 * text and a skipped one as blanks. The percentages are whole numbers cut off after division, and
 * the expected rows are built from the same figures. Inputs that no longer match their count, and
 * counts too large for single floats, are tried at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/dialogue/ProgressIndicator.h"
#include "support/RunErrorNumber.h"
#include "support/RunHarness.h"

namespace {

// One byte fills one screen column, so string sizes can be used as column counts below.
const std::string dark(1, '\xb2');
const std::string light(1, '\xb0');

std::string repeated(const std::string& cell, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += cell;
    return text;
}

// The progress line as it must stand on row 15 from column 21 for a percentage.
std::string progressLine(int percentage) {
    // Each of the 20 cells stands for five per cent: 45 gives 9 dark and 11 light ones. The
    // closing 25 blanks are part of the drawn text, so 45 % fills columns 21 to 74.
    return "    " + repeated(dark, percentage / 5) + repeated(light, 20 - percentage / 5) + " " +
           std::to_string(percentage) + " %" + std::string(25, ' ');
}

class ProgressTest : public testing::Test {
protected:
    // Feeds the indicator blocks 1..total of an input of `total` lines and
    // returns, per block, the line on row 15 (empty when it was not drawn).
    std::vector<std::string> drawnLines(std::uint64_t total) {
        RunState state;
        state.lineTotal = total;
        std::vector<std::string> drawn;
        for (std::uint64_t block = 1; block <= total; ++block) {
            // Without this blanking, the line left by an earlier block would pass for a redraw by
            // the current one.
            h.console.moveCursor(15, 1);
            h.console.writeText(std::string(80, ' '));
            state.linesRead = block;
            progress.updateProgress(state);
            const std::string row = h.row(15);
            drawn.push_back(row == std::string(80, ' ') ? "" : row);
        }
        return drawn;
    }
    static std::string drawnAt(int percentage) {
        const std::string line = progressLine(percentage);
        // Padding to 80 columns lets the whole row be compared, so stray text on either side of
        // the line fails the test too.
        return std::string(20, ' ') + line + std::string(80 - 20 - line.size(), ' ');
    }

    RunHarness h;
    ProgressIndicator progress{h.console, h.files};
};

TEST_F(ProgressTest, RedrawsOnlyForBlocksAtAMultipleOfFivePercent) {
    const struct {
        // A percentage is cut to a whole number before the multiple of five is looked for: block 6
        // of 7 is 85.7, becomes 85 and is drawn, while block 5 is 71.4 and is not.
        std::uint64_t lines;
        std::vector<std::pair<std::uint64_t, int>> drawn;  // block, percentage shown
    } cases[] = {
        {1, {{1, 100}}},
        {3, {{3, 100}}},
        {7, {{6, 85}, {7, 100}}},
        {19, {{1, 5}, {2, 10}, {3, 15}, {19, 100}}},
        {40, {{2, 5},   {4, 10},  {6, 15},  {8, 20},  {10, 25}, {12, 30}, {14, 35}, {16, 40}, {18, 45}, {20, 50},
              {22, 55}, {24, 60}, {26, 65}, {28, 70}, {30, 75}, {32, 80}, {34, 85}, {36, 90}, {38, 95}, {40, 100}}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> drawn = drawnLines(c.lines);
        // Blocks not named in the table stay empty strings, so an unexpected redraw fails as
        // surely as a missing one.
        std::vector<std::string> expected(c.lines);
        for (const auto& [block, percentage] : c.drawn) expected[block - 1] = drawnAt(percentage);
        EXPECT_EQ(drawn, expected) << c.lines << " lines";
    }
}

TEST_F(ProgressTest, TwentyLinesRedrawEveryBlockWithOneMoreDarkCell) {
    const std::vector<std::string> drawn = drawnLines(20);
    for (int block = 1; block <= 20; ++block)
        EXPECT_EQ(drawn[static_cast<std::size_t>(block - 1)], drawnAt(5 * block)) << block;
}

TEST_F(ProgressTest, AThousandLinesShowZeroForTheFirstNineBlocks) {
    // Block 9 of 1000 is 0.9 %, cut to 0, which is a multiple of five and is drawn; block 10 is 1
    // % and is not. In the same way blocks 50 to 59 all show 5.
    const std::vector<std::string> drawn = drawnLines(1000);
    for (int block = 1; block <= 9; ++block) EXPECT_EQ(drawn[static_cast<std::size_t>(block - 1)], drawnAt(0)) << block;
    EXPECT_EQ(drawn[9], "");
    for (int block = 50; block <= 59; ++block)
        EXPECT_EQ(drawn[static_cast<std::size_t>(block - 1)], drawnAt(5)) << block;
    EXPECT_EQ(drawn[59], "");
    EXPECT_EQ(drawn[999], drawnAt(100));
}

TEST_F(ProgressTest, FortyFivePercentReadColumnByColumn) {
    RunState state;
    state.lineTotal = 20;
    state.linesRead = 9;
    progress.updateProgress(state);
    EXPECT_EQ(h.row(15, 21, 24), "    ");
    EXPECT_EQ(h.row(15, 25, 33), repeated(dark, 9));
    EXPECT_EQ(h.row(15, 34, 44), repeated(light, 11));
    EXPECT_EQ(h.row(15, 45, 48), " 45 ");
    EXPECT_EQ(h.row(15, 49, 49), "%");
    EXPECT_EQ(h.row(15, 50, 74), std::string(25, ' '));
    EXPECT_EQ(h.cursor(), std::make_pair(16, 1));
}

TEST_F(ProgressTest, CountsTheLinesTheConversionWillReadAndClosesTheInput) {
    // A CR LF pair ends a line even when the line is empty, but two bare LFs before B add no line,
    // and what follows the byte 0x1a is not counted. That literal is split because B is a hex
    // digit and would be read as part of the escape.
    const struct {
        const char* bytes;
        std::uint64_t lines;
    } cases[] = {{"", 0},
                 {"A", 1},
                 {"A\r\n\r\nB\r\n", 3},
                 {"A\r\n\n\nB", 2},
                 {"A\r\n\x1a"
                  "B\r\n",
                  1}};
    for (const auto& c : cases) {
        RunHarness run;
        ProgressIndicator counter(run.console, run.files);
        run.disk.addFile("p.iso", c.bytes);
        RunState state;
        state.inputName = "p.iso";
        counter.countLines(state);
        EXPECT_EQ(state.lineTotal, c.lines) << c.bytes;
        EXPECT_EQ(run.disk.openHandles(), 0);
    }
}

TEST_F(ProgressTest, AnInputThatChangedBetweenThePassesIsARunError) {
    RunState state;
    // The errors arise from drawing: a total of zero gives 11, and 42 of 40 lines is 105 %, a
    // multiple of five that would need 21 dark cells and -1 light ones in a bar of 20.
    state.lineTotal = 0;
    state.linesRead = 1;
    EXPECT_EQ(runErrorNumberOf([&] { progress.updateProgress(state); }), 11);
    state.lineTotal = 40;
    state.linesRead = 41;
    EXPECT_EQ(runErrorNumberOf([&] { progress.updateProgress(state); }), 0);  // 102 %, not a multiple: nothing
    state.linesRead = 42;
    EXPECT_EQ(runErrorNumberOf([&] { progress.updateProgress(state); }), 5);  // 105 %
}

TEST_F(ProgressTest, CountsBeyondSingleFloatPrecisionStayExact) {
    RunState state;
    // A single float would round this total to 40'000'000, and 20'000'000 lines would then be
    // exactly 50 % and wrongly drawn.
    state.lineTotal = 40'000'001;
    state.linesRead = 20'000'001;  // 50.0000012 %: drawn
    progress.updateProgress(state);
    EXPECT_EQ(h.row(15, 45, 49), " 50 %");
    state.linesRead = 20'000'000;  // 49.99999 %: not drawn
    h.console.moveCursor(15, 1);
    h.console.writeText(std::string(80, ' '));
    progress.updateProgress(state);
    EXPECT_EQ(h.row(15), std::string(80, ' '));
}

}  // namespace
