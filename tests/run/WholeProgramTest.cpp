/*
 * Runs complete conversions through the interactive dialogue, with the disk, keyboard and screen
 * held in memory. WholeProgram wires the converter's parts together; each test adds input files,
 * types the answers, calls execute() and then looks at the output files, the screen and the run's
 * state. The keyboard text must answer every dialogue that will come up, because a dialogue that
 * finds no more input ends the run with status 1.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "run/ChannelLineWriter.h"
#include "text/CodePage866.h"
#include "run/ProgressIndicator.h"
#include "support/RunHarness.h"
#include "translation/BlockDispatcher.h"
#include "translation/BlockRewriter.h"
#include "translation/HeaderTranslator.h"

namespace {

std::string fixture(const std::string& name) {
    std::ifstream file(std::string(CC300_FIXTURES) + "/programs/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

// The whole program as the entry point connects it, on an in-memory disk.
struct WholeProgram : RunHarness {
    // The body runs after all the members below are built, so both parts exist when they are
    // connected.
    WholeProgram() {
        run.connect(progress);
        run.connect(dispatcher);
    }
    ProgressIndicator progress{console, files};
    // Declared before the three parts that are given it, since members are built in the order of
    // their declaration.
    ChannelLineWriter output{files, ConversionRun::outputChannel};
    HeaderTranslator headerTranslator{output};
    BlockRewriter rewriter{output};
    BlockDispatcher dispatcher{headerTranslator, rewriter, output};
};

TEST(WholeProgram, ConvertsTheFixtureProgramInBothModes) {
    // The answer to the second question picks the mode: "n" gives the main program, "y" the
    // subprogram.
    const struct {
        const char* answer;
        const char* expected;
    } cases[] = {{"n", "flange.main.sim"}, {"y", "flange.sub.sim"}};
    for (const auto& c : cases) {
        WholeProgram program;
        program.disk.addFile("flange.iso", fixture("flange.iso"));
        program.keyboard.type(std::string("flange.iso\n") + c.answer + "\n");
        EXPECT_EQ(program.run.execute(), 0);
        EXPECT_EQ(program.disk.content("flange.sim"), fixture(c.expected)) << c.answer;
        EXPECT_EQ(program.disk.content("flange.iso"), fixture("flange.iso"));
    }
}

TEST(WholeProgram, ABadHeaderKeepsTheLinesBeforeItAndStartsTheDialogueAgain) {
    WholeProgram program;
    // The header has one comma where three are needed, so the conversion stops there and N4 is
    // never written.
    program.disk.addFile("bad.iso", "N1 G0\r\nMSG A\r\nDFS,P1001\r\nN4 G0\r\n");
    program.keyboard.type("bad.iso\nn\n");
    EXPECT_EQ(program.run.execute(), 1);  // the keyboard input ends at the new dialogue
    EXPECT_EQ(program.disk.content("bad.sim"), "N1 G0\r\n(A)\r\n");
    // Both column numbers are included: 20 to 36 are the 17 characters of the text. The next text
    // is converted to code page 866, where each letter is one byte, and so fills the 30 columns
    // from 30 to 59.
    EXPECT_EQ(program.row(15, 20, 36), " Unknown error...");
    EXPECT_EQ(program.row(16, 30, 59), std::string(" Нажми CTRL-BREAK для выхода. "_cp866));
    EXPECT_EQ(program.cursor(), std::make_pair(10, 50));
    EXPECT_FALSE(program.run.state().firstZDone);
}

TEST(WholeProgram, ARestartedRunStartsWithFirstZDoneClear) {
    WholeProgram program;
    // The Z in the first block sets the flag before the header fails. If it stayed set, good.iso
    // would come out as "N1 Z1", without its G64.
    program.disk.addFile("bad.iso", "N1 Z1\r\nDFS,\r\n");
    program.disk.addFile("good.iso", "N1 Z1\r\n");
    program.keyboard.type("bad.iso\nn\ngood.iso\nn\n");
    // The status is that of the run that finished; the failure before it leaves no trace there.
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

}  // namespace
