/*
 * Checks the line and column that LineReader gives in nextPlace for the line about to be read. The
 * first test walks bytes in memory to their end and notes the place before each read, for several
 * block sizes and for both ways of reading. The second shifts places counted within some bytes to
 * places in the file that holds them, first by inFileFrom alone and then through a reader told
 * where it starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/LineReader.h"
#include "support/MemoryLineReader.h"

namespace {

using Places = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Where each line begins as an editor counts it (line after so many LFs,
// byte column after the last), read whole or seen in the buffer.
Places placesOf(const std::string& bytes, std::size_t blockSize, bool viewed) {
    MemoryLineReader source(bytes, blockSize, true);
    Places places;
    Text line;
    while (!source.reader.atEnd()) {
        // Asked before the read, since reading moves the place on to the line after.
        places.emplace_back(source.reader.nextPlace().line, source.reader.nextPlace().column);
        if (viewed) {
            (void)source.reader.nextLine(line);
        } else {
            source.reader.readLine(line);
        }
    }
    return places;
}

TEST(LineReaderPlace, CountsTheLineFeedsBeforeEachLineAndTheBytesSinceTheLast) {
    const struct {
        const char* name;
        std::string bytes;
        Places places;
    } cases[] = {
        {"CR LF lines", "A\r\nBB\r\nC", {{1, 1}, {2, 1}, {3, 1}}},
        {"LF lines", "A\nBB\nC\n", {{1, 1}, {2, 1}, {3, 1}}},
        {"the LFs skipped after a CR still count", "A\r\n\n\nB\r\n", {{1, 1}, {4, 1}}},
        {"an empty line between LFs", "A\n\nB", {{1, 1}, {2, 1}, {3, 1}}},
        {"CR alone stays on the file's line", "AB\rC\rD", {{1, 1}, {1, 4}, {1, 6}}},
        {"CR lines after an LF", "A\nB\rC", {{1, 1}, {2, 1}, {2, 3}}},
        {"a blank line after CR LF", "A\r\n\r\nB\r\n", {{1, 1}, {2, 1}, {3, 1}}},
    };
    for (const auto& c : cases) {
        // Blocks of one and two bytes can part a CR from its LF, while 128 holds each input whole,
        // so the places must not depend on where a block ends.
        for (const std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{128}}) {
            for (const bool viewed : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " in blocks of " + std::to_string(blockSize) +
                             (viewed ? ", seen in the buffer" : ", read"));
                EXPECT_EQ(placesOf(c.bytes, blockSize, viewed), c.places);
            }
        }
    }
}

TEST(LineReaderPlace, OfBytesThatBeginInsideTheFileCountsOnFromWhereTheyBegin) {
    const LineReader::Place start{7, 5};
    const struct {
        LineReader::Place inBytes;
        LineReader::Place inFile;
    } cases[] = {
        {{1, 1}, {7, 5}},  // their first byte
        {{1, 4}, {7, 8}},  // on the same line
        {{2, 1}, {8, 1}},  // after an LF among them
        {{3, 6}, {9, 6}},
    };
    // The column shifts only on the first line: {1, 4} from {7, 5} gives {7, 8}, but {2, 1} gives
    // {8, 1}, because an LF starts the columns afresh.
    for (const auto& c : cases) EXPECT_EQ(c.inBytes.inFileFrom(start), c.inFile);

    // A reader of the rest of a file, started where the rest begins.
    const std::string rest = "A\rB\nC";
    // The source captures this by reference, so it is declared before the reader and outlives it.
    std::size_t at = 0;
    LineReader reader(
        [&](char* into, std::size_t capacity) {
            const std::size_t taken = std::min(capacity, rest.size() - at);
            rest.copy(into, taken, at);
            at += taken;
            return taken;
        },
        2, rest.size());
    reader.start(start);
    Text line;
    reader.readLine(line);
    EXPECT_EQ(reader.nextPlace(), (LineReader::Place{7, 7}));
    reader.readLine(line);
    EXPECT_EQ(reader.nextPlace(), (LineReader::Place{8, 1}));
}

}  // namespace
