/*
 * Checks that a CapturingLineWriter hands each line on to the next writer and, when asked to, also
 * keeps the lines of the current block for reading back. startBlock() begins a block, writeLine()
 * adds to it, and lines() and count() tell what it holds so far.
 */
#include "review/CapturingLineWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RecordingLineWriter.h"

namespace {

TEST(CapturingLineWriter, PassesLinesOnAndShowsThoseOfTheCurrentBlock) {
    RecordingLineWriter next;
    CapturingLineWriter capture(next, true);
    const std::string longLine(200, 'X');
    const struct {
        // An empty block after a full one shows that nothing is left over from before. The line of
        // 200 bytes has shorter ones after it, so its view must still be right once more lines
        // have been stored.
        std::vector<std::string> written;
    } blocks[] = {{{"% MPF 1", "(FLANGE)"}}, {{}}, {{"N10 G0"}}, {{longLine, "N1", "N2"}}, {{"N20"}}};
    std::vector<std::string> all;
    for (const auto& block : blocks) {
        capture.startBlock();
        for (const std::string& line : block.written) capture.writeLine(line);
        const std::span<const std::string_view> lines = capture.lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), block.written);
        EXPECT_EQ(capture.count(), block.written.size());
        all.insert(all.end(), block.written.begin(), block.written.end());
    }
    // The next writer knows no blocks: it has the lines of all of them, in order.
    EXPECT_EQ(next.lines, all);
}

// For the counts alone no copy is needed: the lines are only counted.
TEST(CapturingLineWriter, CountsWithoutCopiesWhenNoneAreWanted) {
    RecordingLineWriter next;
    CapturingLineWriter capture(next, false);
    capture.startBlock();
    capture.writeLine("% MPF 1");
    capture.writeLine("(FLANGE)");
    EXPECT_EQ(capture.count(), 2u);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(next.lines, (std::vector<std::string>{"% MPF 1", "(FLANGE)"}));
}

}  // namespace
