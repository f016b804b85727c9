#include "review/ProgramDiff.h"

#include "review/DiffText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Block {
    std::string_view input;
    std::vector<std::string_view> output;
};

Block same(std::string_view text) {
    return {text, {text}};
}

// Blocks N1 to N<count>, all copied.
std::vector<Block> copied(int count) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (int i = 1; i <= 20; ++i) made.push_back("N" + std::to_string(i));
        return made;
    }();
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i) blocks.push_back(same(names.at(static_cast<std::size_t>(i))));
    return blocks;
}

// The blocks with the one at `line` (1-based) given other output.
std::vector<Block> with(std::vector<Block> blocks, std::size_t line, std::vector<std::string_view> output) {
    blocks.at(line - 1).output = std::move(output);
    return blocks;
}

// The diff with each hunk held whole, and the same with each hunk passed
// on as its lines come and its "@@" line placed in the end: the two texts
// must not differ.
std::string diffOf(const std::vector<Block>& blocks, ProgramDiff::Style style) {
    auto made = [&](std::size_t heldHunk) {
        DiffText out;
        ProgramDiff diff("IN", "OUT", style, out, heldHunk);
        for (const Block& block : blocks) diff.addBlock(block.input, block.output);
        diff.finish();
        return out.take();
    };
    const std::string held = made(ProgramDiff::heldHunkSize);
    EXPECT_EQ(made(1), held);
    return held;
}

struct HunkCase {
    std::string_view name;
    std::vector<Block> blocks;
    std::size_t context;
    std::string_view expected;
};

TEST(ProgramDiff, PlacesHunksWhereTheConversionChangedBlocks) {
    const HunkCase cases[] = {
        {"nothing changed", copied(5), 3, ""},
        {"the first block", with(copied(6), 1, {"n1"}), 3,
         "--- IN\n+++ OUT\n@@ -1,4 +1,4 @@\n-N1\n+n1\n N2\n N3\n N4\n"},
        {"the last block", with(copied(6), 6, {"n6"}), 3,
         "--- IN\n+++ OUT\n@@ -3,4 +3,4 @@\n N3\n N4\n N5\n-N6\n+n6\n"},
        {"two changes twice the context apart share a hunk", with(with(copied(12), 2, {"n2"}), 9, {"n9"}), 3,
         "--- IN\n+++ OUT\n@@ -1,12 +1,12 @@\n N1\n-N2\n+n2\n N3\n N4\n N5\n N6\n N7\n N8\n-N9\n+n9\n N10\n N11\n "
         "N12\n"},
        {"two changes farther apart get a hunk each", with(with(copied(12), 2, {"n2"}), 10, {"n10"}), 3,
         "--- IN\n+++ OUT\n@@ -1,5 +1,5 @@\n N1\n-N2\n+n2\n N3\n N4\n N5\n"
         "@@ -7,6 +7,6 @@\n N7\n N8\n N9\n-N10\n+n10\n N11\n N12\n"},
        {"a dropped block", with(copied(6), 3, {}), 3,
         "--- IN\n+++ OUT\n@@ -1,6 +1,5 @@\n N1\n N2\n-N3\n N4\n N5\n N6\n"},
        {"a header that becomes two lines moves the later numbers",
         with(with(copied(12), 1, {"% MPF 1", "(PART)"}), 10, {"n10"}), 2,
         "--- IN\n+++ OUT\n@@ -1,3 +1,4 @@\n-N1\n+% MPF 1\n+(PART)\n N2\n N3\n"
         "@@ -8,5 +9,5 @@\n N8\n N9\n-N10\n+n10\n N11\n N12\n"},
        {"no context: a hunk per run of changes", with(with(with(copied(6), 2, {"n2"}), 3, {}), 5, {"n5"}), 0,
         "--- IN\n+++ OUT\n@@ -2,2 +2 @@\n-N2\n+n2\n-N3\n@@ -5 +4 @@\n-N5\n+n5\n"},
        {"no context: a dropped first block", with(copied(3), 1, {}), 0, "--- IN\n+++ OUT\n@@ -1 +0,0 @@\n-N1\n"},
        {"a rule that leaves the text as it was is context", with(copied(3), 2, {"N2"}), 3, ""},
        {"context larger than the program", with(copied(3), 2, {"n2"}), 10,
         "--- IN\n+++ OUT\n@@ -1,3 +1,3 @@\n N1\n-N2\n+n2\n N3\n"},
    };
    for (const HunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diffOf(c.blocks, {c.context, false}), c.expected);
    }
}

// A last input line without a line end is marked as diff marks it, right
// after its "-" line, and is shown removed even when it came out as
// itself: its output line has a line end, the input line none.
TEST(ProgramDiff, MarksALastInputLineWithoutALineEnd) {
    const struct {
        std::string_view name;
        std::vector<Block> blocks;  // before the last line
        Block last;
        std::size_t context;
        std::string_view expected;
    } cases[] = {
        {"copied", copied(4), same("M30"), 2,
         "--- IN\n+++ OUT\n@@ -3,3 +3,3 @@\n N3\n N4\n-M30\n\\ No newline at end of file\n+M30\n"},
        {"rewritten",
         copied(1),
         {"F5000", {"F1000"}},
         3,
         "--- IN\n+++ OUT\n@@ -1,2 +1,2 @@\n N1\n-F5000\n\\ No newline at end of file\n+F1000\n"},
        {"dropped (a byte 26 alone)",
         copied(2),
         {"\x1a", {}},
         0,
         "--- IN\n+++ OUT\n@@ -3 +2,0 @@\n-\x1a\n\\ No newline at end of file\n"},
        {"split in two",
         {},
         {"DFS,P1,A,", {"% MPF 1", "(A)"}},
         3,
         "--- IN\n+++ OUT\n@@ -1 +1,2 @@\n-DFS,P1,A,\n\\ No newline at end of file\n+% MPF 1\n+(A)\n"},
        {"after a change in the same hunk", with(copied(2), 2, {"n2"}), same("M30"), 3,
         "--- IN\n+++ OUT\n@@ -1,3 +1,3 @@\n N1\n-N2\n+n2\n-M30\n\\ No newline at end of file\n+M30\n"},
    };
    for (const auto& c : cases) {
        for (const std::size_t heldHunk : {ProgramDiff::heldHunkSize, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + ", hunks held up to " + std::to_string(heldHunk) + " bytes");
            DiffText out;
            ProgramDiff diff("IN", "OUT", {c.context, false}, out, heldHunk);
            for (const Block& block : c.blocks) diff.addBlock(block.input, block.output);
            diff.addLastLineWithoutLineEnd(c.last.input, c.last.output);
            diff.finish();
            EXPECT_EQ(out.text(), c.expected);
        }
    }
}

TEST(ProgramDiff, EscapesLineBreakingBytesAndSaysSoInTheHeader) {
    const std::string_view note =
        "\t(CR and LF inside a block are shown as \\r and \\n, a backslash there as \\\\; for reading, not for patch)";
    const struct {
        std::string_view name;
        std::vector<Block> blocks;
        std::string expected;
    } cases[] = {
        {"in a changed block",
         {same("N1"), {"N2\nX\\1", {"N2\nX\\1 G64"}}},
         "--- IN" + std::string(note) + "\n+++ OUT\n@@ -1,2 +1,2 @@\n N1\n-N2\\nX\\\\1\n+N2\\nX\\\\1 G64\n"},
        {"in a context line, a backslash elsewhere stays",
         {same("N1\r\nN2"), {"N3 \\", {"n3 \\"}}},
         "--- IN" + std::string(note) + "\n+++ OUT\n@@ -1,2 +1,2 @@\n N1\\r\\nN2\n-N3 \\\n+n3 \\\n"},
        {"in a later hunk, whose header comes again with the note", with(with(copied(10), 1, {"n1"}), 10, {"n\r10"}),
         "--- IN\n+++ OUT\n@@ -1,4 +1,4 @@\n-N1\n+n1\n N2\n N3\n N4\n--- IN" + std::string(note) +
             "\n+++ OUT\n@@ -7,4 +7,4 @@\n N7\n N8\n N9\n-N10\n+n\\r10\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diffOf(c.blocks, {3, false}), c.expected);
    }
}

TEST(ProgramDiff, ColoursRemovedAddedAndHunkLinesOnly) {
    const std::vector<Block> blocks = with(copied(2), 2, {"n2", "n2b"});
    EXPECT_EQ(diffOf(blocks, {1, true}),
              "--- IN\n+++ OUT\n\033[36m@@ -1,2 +1,3 @@\033[m\n N1\n\033[31m-N2\033[m\n\033[32m+n2\033[m\n"
              "\033[32m+n2b\033[m\n");
}

TEST(ProgramDiff, KeepsOnlyTheContextBetweenDistantChanges) {
    // Long unchanged stretches go by without piling up: the hunks hold
    // only their own context, and each is written as soon as more than
    // twice the context has gone by unchanged after its last change.
    DiffText out;
    ProgramDiff diff("IN", "OUT", {2, false}, out);
    const std::string_view changed[] = {"x"};
    std::size_t largestPending = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string block = "N" + std::to_string(i);
        const std::string_view unchanged[] = {block};
        diff.addBlock(block, i % 10000 == 5000 ? std::span<const std::string_view>(changed) : unchanged);
        if (i % 10000 == 5005) {
            const std::string text = out.take();
            EXPECT_TRUE(text.ends_with("+x\n N" + std::to_string(i - 4) + "\n N" + std::to_string(i - 3) + "\n"))
                << text;
            largestPending = std::max(largestPending, text.size());
        }
    }
    diff.finish();
    EXPECT_EQ(out.text(), "");
    EXPECT_LT(largestPending, 200U);
}

// A program where every block changes is one hunk as long as the program:
// it is not held, its lines go out as they come, never more than the
// bytes held behind, and its "@@" line with the counts of the whole hunk
// is placed before them in the end.
TEST(ProgramDiff, PassesALongHunkOnAsItGrows) {
    constexpr int blocks = 20000;
    constexpr std::size_t heldHunk = 4096;
    DiffText out;
    ProgramDiff diff("IN", "OUT", {3, false}, out, heldHunk);
    std::string lines;
    std::size_t mostBehind = 0;
    for (int i = 1; i <= blocks; ++i) {
        const std::string block = "N" + std::to_string(i) + " F5000";
        const std::string written = "N" + std::to_string(i) + " F1000";
        const std::string_view output[] = {written};
        diff.addBlock(block, output);
        lines += "-" + block + "\n+" + written + "\n";
        mostBehind = std::max(mostBehind, lines.size() - static_cast<std::size_t>(out.appended()));
    }
    diff.finish();
    EXPECT_LT(mostBehind, heldHunk + 64);
    EXPECT_EQ(out.text(), "--- IN\n+++ OUT\n@@ -1,20000 +1,20000 @@\n" + lines);
}

// Unchanged blocks given together make the same diff as given one by one,
// wherever their runs begin and end against the hunks and their context.
TEST(ProgramDiff, UnchangedBlocksTogetherMakeTheSameDiffAsOneByOne) {
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back("N" + std::to_string(i));
    const std::string_view changed[] = {"X1", "X2"};
    std::mt19937 random(77);
    for (int round = 0; round < 200; ++round) {
        const std::size_t context = std::uniform_int_distribution<std::size_t>(0, 4)(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", context " + std::to_string(context));
        // Runs of unchanged blocks, of every length around the context's,
        // between changed blocks.
        std::vector<std::vector<std::string_view>> runs;
        std::size_t next = 0;
        while (next < names.size() - 20) {
            std::vector<std::string_view> run;
            const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 3 * context + 3)(random);
            for (std::size_t i = 0; i < length; ++i) run.emplace_back(names[next++]);
            runs.push_back(std::move(run));
        }
        auto diffOf = [&](bool together) {
            DiffText out;
            ProgramDiff diff("IN", "OUT", {context, false}, out);
            for (std::size_t index = 0; index < runs.size(); ++index) {
                if (together) {
                    diff.addUnchangedBlocks(runs[index]);
                } else {
                    for (const std::string_view block : runs[index]) diff.addBlock(block, std::span(&block, 1));
                }
                if (index % 3 != 2) diff.addBlock("CHANGED", std::span(changed).first(index % 3));
            }
            diff.finish();
            return out.take();
        };
        const std::string oneByOne = diffOf(false);
        EXPECT_NE(oneByOne, "");
        EXPECT_EQ(diffOf(true), oneByOne);
    }
}

}  // namespace
