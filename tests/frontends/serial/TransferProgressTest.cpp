#include "frontends/serial/TransferProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = TransferProgress::Clock;

TEST(TransferProgress, CountsASendWithItsRateAndTheLinesTimeLeftAtTheBaud) {
    struct Case {
        const char* name;
        TransferProgress::Counts done;
        TransferProgress::Counts all;
        std::chrono::nanoseconds elapsed;
        unsigned bits;
        unsigned baud;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // 1,000 bytes left of 11 bits at 1,200 baud: 9.17 s, shown as the whole seconds it still needs.
        {"under a minute",
         {12, 500},
         {40, 1500},
         5s,
         11,
         1200,
         "block 12 of 40, 500 of 1500 bytes, 100 bytes/s, 0:10 left"},
        {"minutes", {0, 0}, {10000, 200000}, 0s, 10, 9600, "block 0 of 10000, 0 of 200000 bytes, 0 bytes/s, 3:29 left"},
        {"all sent",
         {40, 1500},
         {40, 1500},
         14s,
         11,
         1200,
         "block 40 of 40, 1500 of 1500 bytes, 107 bytes/s, 0:00 left"},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.name);
        EXPECT_EQ(TransferProgress::sent(check.done, check.all, check.elapsed, check.bits, check.baud), check.expected);
    }
}

TEST(TransferProgress, CountsAReceiveWithoutAnEnd) {
    EXPECT_EQ(TransferProgress::received({1, 1}, 0s), "1 block, 1 byte, 0 bytes/s");
    EXPECT_EQ(TransferProgress::received({30, 872}, 2s), "30 blocks, 872 bytes, 436 bytes/s");
}

// The line as the terminal gets it, write by write.
struct Terminal {
    std::size_t columns = 80;
    std::vector<std::string> writes;
    TransferProgress progress{[this](std::string_view text) { writes.emplace_back(text); }, [this] { return columns; },
                              Clock::time_point{}};
};

TEST(TransferProgress, IsFirstDrawnHalfASecondInAndThenAFewTimesASecond) {
    Terminal terminal;
    const Clock::time_point start{};
    EXPECT_FALSE(terminal.progress.due(start + 499ms));
    EXPECT_TRUE(terminal.progress.due(start + 500ms));
    terminal.progress.draw("sending a.sim", "1 block", start + 500ms);
    EXPECT_FALSE(terminal.progress.due(start + 699ms));
    EXPECT_TRUE(terminal.progress.due(start + 700ms));
}

TEST(TransferProgress, DrawsOverItselfKeepsOffTheLastColumnAndIsCleared) {
    Terminal terminal;
    const Clock::time_point now = Clock::time_point{} + 1s;
    terminal.progress.draw("sending a.sim", "12 blocks", now);
    // A shorter line blanks the longer one's end in the same write.
    terminal.progress.draw("sending a.sim", "9 blocks", now);
    // On a narrow terminal the counts go without the name, and are cut;
    // no blanks go beyond the room the terminal has.
    terminal.columns = 12;
    terminal.progress.draw("sending a.sim", "10 blocks, 300 bytes", now);
    terminal.progress.clear();
    terminal.progress.clear();
    const std::vector<std::string> expected = {"\rsending a.sim: 12 blocks",
                                               "\rsending a.sim: 9 blocks \rsending a.sim: 9 blocks", "\r10 blocks, ",
                                               "\r" + std::string(11, ' ') + "\r"};
    EXPECT_EQ(terminal.writes, expected);
}

}  // namespace
