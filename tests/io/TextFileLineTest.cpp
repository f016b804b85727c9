/*
 * Puts exact bytes into a memory file and checks the lines a TextFile channel gives back. One
 * table covers what ends a line, what ends the data and what happens at the edge of a block.
 * Another covers lengths around 255 bytes, beyond which a read raises run error 63. The rows of
 * both become tests named after their contents, and a last test reads past the end, which raises
 * 62.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "io/TextFile.h"
#include "support/ChannelLines.h"
#include "support/MemoryFileSystem.h"
#include "support/RunErrorNumber.h"

namespace {

// Every line the channel gives for a file's bytes, read as the run reads
// them: atEnd before every readLine.
std::vector<std::string> linesOf(const std::string& bytes) {
    MemoryFileSystem disk;
    disk.addFile("in.iso", bytes);
    TextFile files(disk);
    files.openInput(1, "in.iso");
    std::vector<std::string> lines;
    while (!files.atEnd(1)) lines.push_back(lineOf(files, 1));
    return lines;
}

// A file's bytes and the full list of lines expected from them. LFs after a CR are skipped,
// however many, but after an LF-ended line each further LF ends an empty line: A CR LF LF B gives
// two lines, A LF LF B gives three.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Kept apart from the literals because a hex escape takes in the hex digits after it: in one
// literal, the C and D of CD would become part of it. It stands above lineCases, which is
// initialized after it and uses it.
const std::string ctrlZ(1, '\x1a');

std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

// The channels' block, and whole lines of `line` and CR LF that fill `bytes`
// of it, so that what follows them meets the block's edge.
constexpr std::size_t block = TextFile::defaultBlockSize;
// Lines of NN and CR LF take 4 bytes, so they fill a multiple of 4 with no gap. The rows leave up
// to 256 bytes of the block free, and a smaller block would make that subtraction wrap around.
static_assert(block % 4 == 0 && block >= 256);
std::string filling(std::size_t bytes, const std::string& line) {
    std::string lines;
    while (lines.size() + line.size() + 2 <= bytes) lines += line + "\r\n";
    return lines;
}
// The lines expected from filling with the same arguments, then those in after. The division
// counts whole lines: 256 bytes of NN lines give 256 / 4 = 64.
std::vector<std::string> linesOfFilling(std::size_t bytes, const std::string& line, std::vector<std::string> after) {
    std::vector<std::string> lines((bytes / (line.size() + 2)), line);
    lines.insert(lines.end(), after.begin(), after.end());
    return lines;
}

// In the edge rows 128 bytes are left after the filling. With 127 x's the CR is the block's last
// byte and its LF the first of the next; with 126 the CR and first LF end the block and the LFs
// still to skip begin the next one. In the row with 255 x's, 256 bytes are left: the CR and the
// x's use them up, and Ctrl-Z opens the next block.
const LineCase lineCases[] = {
    {"empty file", "", {}},
    {"CR LF ends lines", "N10\r\nN20\r\n", {"N10", "N20"}},
    {"CR alone ends a line", "N10\rN20\r", {"N10", "N20"}},
    {"last line without a line end", "N10\r\nN20", {"N10", "N20"}},
    {"LF alone ends a line", "G0 X1\nG0 Z2\n", {"G0 X1", "G0 Z2"}},
    {"LF alone among CR LF lines", "A\nB\r\n", {"A", "B"}},
    {"LF LF gives an empty line", "A\n\nB", {"A", "", "B"}},
    {"LF-ended lines never make a long one", repeated("ABCDEFGHI\n", 30), std::vector<std::string>(30, "ABCDEFGHI")},
    {"CR LF CR LF gives an empty line", "A\r\n\r\nB\r\n", {"A", "", "B"}},
    {"runs of LF after CR are skipped", "A\r\n\n\n\nB", {"A", "B"}},
    {"a CR after an LF-ended line ends an empty line", "AA\n\rBB\r\n", {"AA", "", "BB"}},
    {"a leading CR gives an empty line", "\r\nA", {"", "A"}},
    {"Ctrl-Z in the middle ends the data", "AB" + ctrlZ + "CD\r\nEF\r\n", {"AB"}},
    {"Ctrl-Z right after the last line end", "A\r\n" + ctrlZ + "B\r\n", {"A"}},
    {"Ctrl-Z first", ctrlZ + "A\r\n", {}},
    {"bytes 0 and 128-255 pass through", std::string("A\0\x80\xff", 4) + "\r\n", {std::string("A\0\x80\xff", 4)}},
    // The block's size is a multiple of 4: lines of 2 bytes and CR LF fill it.
    {"a line end across the block edge", filling(block - 128, "NN") + std::string(127, 'x') + "\r\nY",
     linesOfFilling(block - 128, "NN", {std::string(127, 'x'), "Y"})},
    {"an LF-ended line across the block edge", filling(block - 128, "NN") + std::string(127, 'x') + "\nY",
     linesOfFilling(block - 128, "NN", {std::string(127, 'x'), "Y"})},
    {"LFs to skip across the block edge", filling(block - 128, "NN") + std::string(126, 'x') + "\r\n\n\n\nY",
     linesOfFilling(block - 128, "NN", {std::string(126, 'x'), "Y"})},
    {"a 255-byte cut at a block end right before Ctrl-Z",
     filling(block - 256, "NN") + "\r" + std::string(255, 'x') + ctrlZ,
     linesOfFilling(block - 256, "NN", {"", std::string(255, 'x')})},
    {"exactly one block without a line end", filling(block - 128, "NN") + std::string(128, 'x'),
     linesOfFilling(block - 128, "NN", {std::string(128, 'x')})},
};

class LineFormat : public testing::TestWithParam<LineCase> {};

TEST_P(LineFormat, GivesTheExpectedLines) {
    const LineCase& c = GetParam();
    EXPECT_EQ(linesOf(c.bytes), c.lines);
}

INSTANTIATE_TEST_SUITE_P(TextFile, LineFormat, testing::ValuesIn(lineCases), [](const auto& testCase) {
    std::string name = testCase.param.name;
    // GoogleTest wants unique names of letters, digits and underscores, so row names must differ
    // in more than their spaces and punctuation. The cast is needed because isalnum is undefined
    // for negative values other than EOF.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// A block holds at most 255 bytes. One of 255 followed by its line end or
// the end of the data is one block; anything longer fails as a whole
// rather than come back in pieces, which would be other NC blocks.
struct LongLineCase {
    std::size_t length;
    std::string after;  // what follows the line's bytes
    bool readsWhole;
    // Rows that fail, or have no line after the first, leave this out.
    std::vector<std::string> rest = {};  // the lines after it, when it reads whole
};

// At 255 bytes the reader has to look past the limit to learn whether the line ends there. In the
// rows with LF CR, the LF ends the long line and the CR ends an empty one, so the rest begins with
// an empty string.
const LongLineCase longLineCases[] = {
    {254, "\r\nEND", true, {"END"}},
    {255, "\r\nEND", true, {"END"}},
    {255, "\rEND", true, {"END"}},
    {255, "\nEND", true, {"END"}},
    {255,
     "\x1a"
     "END",
     true},
    {255, "", true},
    {256, "\r\nEND", false},
    {256, "\rEND", false},
    {256, "\nEND", false},
    {256, "", false},
    {257, "\r\nEND", false},
    {600, "\r\nEND", false},
    {256, "\x1a", false},
    {254, "\n\rYY\r\n", true, {"", "YY"}},
    {255, "\n\rYY\r\n", true, {"", "YY"}},
    {255, "\r\n\n\nEND", true, {"END"}},
};

// Spells the bytes as numbers, since CR, LF and byte 26 cannot stand in a test name: 255 bytes
// before CR LF END give 255_then_13_10_69_78_68.
std::string longLineName(const LongLineCase& c) {
    std::string name = std::to_string(c.length) + "_then";
    for (const char byte : c.after) name += "_" + std::to_string(static_cast<unsigned char>(byte));
    return name;
}

class LongLines : public testing::TestWithParam<LongLineCase> {};

TEST_P(LongLines, AreOneBlockUpTo255BytesAndFailBeyond) {
    const LongLineCase& c = GetParam();
    std::string line;
    // Running through the alphabet makes a lost or shifted byte show, where one repeated letter
    // would show only a wrong length.
    for (std::size_t i = 0; i < c.length; ++i) line.push_back(static_cast<char>('A' + i % 26));
    MemoryFileSystem disk;
    disk.addFile("in.iso", line + c.after);
    TextFile files(disk);
    files.openInput(1, "in.iso");
    if (!c.readsWhole) {
        EXPECT_EQ(runErrorNumberOf([&] { lineOf(files, 1); }), 63);
        // What the channel gives after error 63 is left open, so a failing row ends here.
        return;
    }
    EXPECT_EQ(lineOf(files, 1), line);
    for (const std::string& next : c.rest) EXPECT_EQ(lineOf(files, 1), next);
    EXPECT_TRUE(files.atEnd(1));
}

INSTANTIATE_TEST_SUITE_P(TextFile, LongLines, testing::ValuesIn(longLineCases),
                         [](const auto& testCase) { return longLineName(testCase.param); });

TEST(TextFileReading, ReadPastTheEndRaises62EveryTime) {
    MemoryFileSystem disk;
    disk.addFile("in.iso", "A" + ctrlZ + "B");
    TextFile files(disk);
    files.openInput(1, "in.iso");
    EXPECT_EQ(lineOf(files, 1), "A");
    EXPECT_TRUE(files.atEnd(1));
    EXPECT_EQ(runErrorNumberOf([&] { lineOf(files, 1); }), 62);
    // The failed read must leave the channel open and at its end, so the second try gives 62 again
    // and not the 54 of a closed channel.
    EXPECT_EQ(runErrorNumberOf([&] { lineOf(files, 1); }), 62);
}

}  // namespace
