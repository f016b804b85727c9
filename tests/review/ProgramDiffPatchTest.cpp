#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "review/DiffText.h"
#include "review/ProgramDiff.h"
#include "support/TemporaryDirectory.h"

namespace {

// The diff, handed to patch together with the input's lines, must give the
// output's lines, whatever the mix of copied, rewritten, dropped and split
// blocks, whatever the context, and with or without a line end after the
// input's last line.
TEST(ProgramDiff, PatchTurnsTheInputLinesIntoTheOutputLines) {
    ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "the tests need patch";
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        const std::size_t context = static_cast<std::size_t>(round % 5);
        SCOPED_TRACE("round " + std::to_string(round) + ", context " + std::to_string(context));
        std::string input;
        std::string output;
        // Every third round the hunks go on as they come, their "@@" lines
        // placed in the end.
        DiffText diffText;
        ProgramDiff diff("IN", "OUT", {context, false}, diffText, round % 3 == 0 ? 1 : ProgramDiff::heldHunkSize);
        const int blocks = 1 + static_cast<int>(random() % 60);
        // Every other round the last input line has no line end.
        const bool lastLineEnded = round % 2 == 0;
        for (int i = 0; i < blocks; ++i) {
            // Few distinct texts, so that a wrong line number meets a
            // matching line and shows as a wrong result.
            const std::string block = "N" + std::to_string(random() % 4);
            std::vector<std::string> lines;
            switch (random() % 8) {
                case 0: break;
                case 1: lines = {block + " G64"}; break;
                case 2: lines = {"% MPF " + block, "(" + block + ")"}; break;
                default: lines = {block}; break;
            }
            const std::vector<std::string_view> views(lines.begin(), lines.end());
            const bool lineEnded = lastLineEnded || i + 1 < blocks;
            if (lineEnded) {
                diff.addBlock(block, views);
            } else {
                diff.addLastLineWithoutLineEnd(block, views);
            }
            input += block + (lineEnded ? "\n" : "");
            for (const std::string& line : lines) output += line + "\n";
        }
        diff.finish();

        const TemporaryDirectory directory;
        const std::string program = directory.write("program", input);
        directory.write("changes", diffText.text());
        // patch finds a hunk at a wrong line too, and says so: what it says
        // must be empty.
        const std::string said = directory / "said";
        const std::string command =
            "patch --silent --force --fuzz=0 " + program + " < " + (directory / "changes") + " >" + said + " 2>&1";
        if (input == output) {
            EXPECT_EQ(diffText.text(), "");
        } else {
            ASSERT_EQ(std::system(command.c_str()), 0) << diffText.text();
            EXPECT_EQ(TemporaryDirectory::read(program), output) << diffText.text();
            EXPECT_EQ(TemporaryDirectory::read(said), "") << diffText.text();
        }
    }
}

}  // namespace
