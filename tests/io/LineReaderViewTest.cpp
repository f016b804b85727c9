/*
 * Takes the same bytes through two ways of reading a LineReader, readLine and nextLine, and
 * requires equal lists of lines. Random inputs vary the line ends, the block size and whether the
 * size is known. A last test holds nextLine to run error 62 once the data is used up.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "io/LineReader.h"
#include "support/MemoryLineReader.h"
#include "support/RunErrorNumber.h"

namespace {

using MemoryReader = MemoryLineReader;

std::vector<std::string> byReadLine(const std::string& bytes, std::size_t blockSize, bool sizeKnown) {
    MemoryReader source(bytes, blockSize, sizeKnown);
    std::vector<std::string> lines;
    Text line;
    while (!source.reader.atEnd()) {
        source.reader.readLine(line);
        lines.push_back(line);
    }
    return lines;
}

// Each result is copied into a string before the next call, as one spill serves all the calls.
std::vector<std::string> byNextLine(const std::string& bytes, std::size_t blockSize, bool sizeKnown) {
    MemoryReader source(bytes, blockSize, sizeKnown);
    std::vector<std::string> lines;
    Text spill;
    while (!source.reader.atEnd()) lines.emplace_back(source.reader.nextLine(spill));
    return lines;
}

// Seeing lines in the buffer must give exactly the lines that reading them
// gives, whatever the bytes, the block size and whether the size is known.
TEST(LineReaderView, GivesTheSameLinesAsReadLine) {
    const std::string alphabet = "\r\r\n\n\nAB \x1a";
    // The fixed seed brings a failing round back on the next run.
    std::mt19937 random(850);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 700, 'x');
        for (char& byte : bytes) {
            // Six of the nine characters end a line or the data, so about two bytes in nine do,
            // and a line over the 255-byte limit is practically ruled out.
            if (random() % 3 == 0) byte = alphabet[random() % alphabet.size()];
        }
        const std::size_t blockSize = 1 + random() % 300;
        const bool sizeKnown = random() % 2 == 0;
        ASSERT_EQ(byNextLine(bytes, blockSize, sizeKnown), byReadLine(bytes, blockSize, sizeKnown))
            << "block size " << blockSize;
    }
}

TEST(LineReaderView, PastTheEndRaises62LikeReadLine) {
    MemoryReader source("A\r\n", 128, true);
    Text spill;
    EXPECT_EQ(source.reader.nextLine(spill), "A");
    EXPECT_TRUE(source.reader.atEnd());
    EXPECT_EQ(runErrorNumberOf([&] { source.reader.nextLine(spill); }), 62);
}

}  // namespace
