#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/RunError.h"
#include "io/LineReader.h"
#include "support/MemoryLineReader.h"

namespace {

// A reader over bytes in memory, in blocks of the given size, and what it
// leaves unread once it is at the end: the bytes still in its buffer and
// the ones its source still holds.
struct Reading : MemoryLineReader {
    using MemoryLineReader::MemoryLineReader;

    // Reads every line; false when one is longer than 255 bytes.
    bool readAll() {
        Text spill;
        try {
            while (!reader.atEnd()) reader.nextLine(spill);
        } catch (const RunError&) {
            return false;
        }
        return true;
    }

    std::string unread() const {
        std::string rest(reader.unreadBytes());
        if (!reader.sourceUsedUp()) rest += notYetRead();
        return rest;
    }
};

// Whatever the bytes and the block size, what is left unread is exactly
// the input from its first byte 26 on.
TEST(LineReaderRest, IsTheInputFromTheByte26On) {
    const std::string alphabet = "\r\r\n\nAB\x1a";
    std::mt19937 random(26);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 400, 'x');
        for (char& byte : bytes) {
            if (random() % 2 == 0) byte = alphabet[random() % alphabet.size()];
        }
        const std::size_t blockSize = 1 + random() % 40;
        const bool sizeKnown = random() % 2 == 0;
        Reading reading(bytes, blockSize, sizeKnown);
        if (!reading.readAll()) continue;
        const std::size_t mark = bytes.find(LineReader::endOfData);
        ASSERT_EQ(reading.unread(), mark == std::string::npos ? "" : bytes.substr(mark)) << "block size " << blockSize;
    }
}

TEST(LineReaderRest, TellsWhetherTheDataEndedInsideTheLastLine) {
    const std::string longest(LineReader::maxLineLength, 'X');
    const struct {
        std::string bytes;
        bool inside;
    } cases[] = {
        {"N1\r\n", false},
        {"N1\r\n\x1aN2\r\n", false},
        {"N1\r\nN2\x1a\r\n", true},
        {"N1\r\nN2", true},
        {"N1\r\n\n\n\x1a", false},
        {"N1\n\x1a", false},
        {"N1\nN2\x1a", true},
        {"\x1a N1\r\n", false},
        {"", false},
        {"N1\r\n" + longest, true},
        {"N1\r\n" + longest + "\x1a", true},
        {"N1\r\n" + longest + "\r\n", false},
    };
    for (const auto& c : cases) {
        for (const std::size_t blockSize : {std::size_t{1}, std::size_t{3}, std::size_t{128}, std::size_t{259}}) {
            for (const bool sizeKnown : {true, false}) {
                SCOPED_TRACE(::testing::PrintToString(c.bytes) + " in blocks of " + std::to_string(blockSize) +
                             (sizeKnown ? ", size known" : ", a stream"));
                Reading reading(c.bytes, blockSize, sizeKnown);
                ASSERT_TRUE(reading.readAll());
                EXPECT_EQ(reading.reader.endedInsideLine(), c.inside);
            }
        }
    }
}

}  // namespace
