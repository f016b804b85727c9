/*
 * Runs the whole program on a memory disk, with typed keys and a screen that can be read back. A
 * test adds its input files, types the file name and the n or y answer in the order the dialogue
 * asks for them, and then executes the run. Status 0 means a conversion was finished; 1 means the
 * dialogue started again and found no more keys. Output files, screen rows and the run's state are
 * looked at afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CodePage866.h"
#include "support/WholeProgram.h"

namespace {

// Held in code page 866, one byte per character, so its 30 characters match columns 30 to 59 of
// the row.
constexpr std::string_view exitHint = " Нажми CTRL-BREAK для выхода. "_cp866;

TEST(WholeProgram, ConvertsTheFixtureProgramInBothModes) {
    const struct {
        const char* answer;
        const char* expected;
    } cases[] = {{"n", "flange.main.sim"}, {"y", "flange.sub.sim"}};
    for (const auto& c : cases) {
        WholeProgram program;
        program.disk.addFile("flange.iso", programFixture("flange.iso"));
        program.keyboard.type(std::string("flange.iso\n") + c.answer + "\n");
        EXPECT_EQ(program.run.execute(), 0);
        EXPECT_EQ(program.disk.content("flange.sim"), programFixture(c.expected)) << c.answer;
        EXPECT_EQ(program.disk.content("flange.iso"), programFixture("flange.iso"));
    }
}

TEST(WholeProgram, ABadHeaderKeepsTheLinesBeforeItAndStartsTheDialogueAgain) {
    WholeProgram program;
    // The third line fails, so the output holds the two lines before it, with MSG A already turned
    // into (A), and N4 is never reached.
    program.disk.addFile("bad.iso", "N1 G0\r\nMSG A\r\nDFS,P1001\r\nN4 G0\r\n");
    program.keyboard.type("bad.iso\nn\n");
    EXPECT_EQ(program.run.execute(), 1);  // the keyboard input ends at the new dialogue
    EXPECT_EQ(program.disk.content("bad.sim"), "N1 G0\r\n(A)\r\n");
    EXPECT_EQ(program.row(15, 20, 36), " Unknown error...");
    EXPECT_EQ(program.row(16, 30, 59), exitHint);
    EXPECT_EQ(program.cursor(), std::make_pair(10, 50));
    EXPECT_FALSE(program.run.state().translation.firstZDone);
}

TEST(WholeProgram, ARestartedRunStartsWithFirstZDoneClear) {
    WholeProgram program;
    program.disk.addFile("bad.iso", "N1 Z1\r\nDFS,\r\n");
    program.disk.addFile("good.iso", "N1 Z1\r\n");
    // Both conversions happen in one run. The first Z of bad.iso gets G64 before its header fails;
    // were the flag kept, the Z in good.iso would no longer count as the first and would lack its
    // G64.
    program.keyboard.type("bad.iso\nn\ngood.iso\nn\n");
    EXPECT_EQ(program.run.execute(), 0);
    EXPECT_EQ(program.disk.content("bad.sim"), "N1 G64Z1\r\n");
    EXPECT_EQ(program.disk.content("good.sim"), "N1 G64Z1\r\n");
}

TEST(WholeProgram, TheProgressLineFollowsTheConversion) {
    WholeProgram program;
    program.disk.addFile("p.iso", "N1\r\nN2\r\nN3\r\n");
    program.keyboard.type("p.iso\nn\n");
    EXPECT_EQ(program.run.execute(), 0);
    // Three lines show only 100 per cent, and the final screen is cleared.
    EXPECT_EQ(program.row(15), std::string(80, ' '));
    EXPECT_EQ(program.disk.content("p.sim"), "N1\r\nN2\r\nN3\r\n");
}

// The real progress indicator, with the progress line read off the screen
// after every redraw it was asked for.
class WatchedProgress : public ProgressDisplay {
public:
    // Keeps references, so the indicator and the screen must outlive this object; the test below
    // declares its program first for that reason.
    WatchedProgress(ProgressIndicator& progress, const ScreenModel& screen) : progress_(progress), screen_(screen) {}
    void countLines(RunState& state) override { progress_.countLines(state); }
    void updateProgress(const RunState& state) override {
        progress_.updateProgress(state);
        // Five columns hold " 10 %" whole but cut " 100 %" to " 100 ". An entry is added per call,
        // drawn or not, so block n is at index n - 1.
        shown.push_back(screen_.rowText(15, 45, 49));
    }
    std::vector<std::string> shown;

private:
    ProgressIndicator& progress_;
    const ScreenModel& screen_;
};

TEST(WholeProgram, DroppedBlocksAreCountedAndMoveTheBar) {
    WholeProgram program;
    WatchedProgress watched(program.progress, program.screen);
    program.run.connect(watched);
    std::string input;
    // Twenty lines make each block worth five per cent, so every one should redraw, including the
    // even ones, which hold a lone % and are dropped.
    for (int block = 1; block <= 20; ++block) input += block % 2 == 0 ? "%\r\n" : "N1 G0\r\n";
    program.disk.addFile("p.iso", input);
    program.keyboard.type("p.iso\nn\n");
    EXPECT_EQ(program.run.execute(), 0);
    ASSERT_EQ(watched.shown.size(), 20u);
    EXPECT_EQ(watched.shown[1], " 10 %");  // the second block, dropped, drew 10 per cent
    EXPECT_EQ(watched.shown[19], " 100 ");
    EXPECT_EQ(program.run.state().linesRead, 20u);
}

}  // namespace
