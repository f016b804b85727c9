#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "schedule/BatchProgress.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(BatchProgress, TellsFilesBlocksRateAndTimeLeft) {
    const struct {
        std::size_t filesDone;
        std::uint64_t blocks;
        std::uint64_t bytesDone;
        std::uint64_t bytes;
        std::chrono::nanoseconds elapsed;
        std::string line;
    } cases[] = {
        {0, 0, 0, 1000, seconds(0), "0/12 files, 0 blocks"},
        {3, 4500, 2'000'000, 10'000'000, seconds(1), "3/12 files, 4500 blocks, 2.0 MB/s, 0:04 left"},
        {11, 9, 500, 1'000'000, seconds(1), "11/12 files, 9 blocks, 500 B/s, 33:19 left"},
        {12, 9, 1'000'000, 1'000'000, seconds(2), "12/12 files, 9 blocks, 500 kB/s"},
        {1, 9, 25'000'000'000, 100'000'000'000, seconds(10), "1/12 files, 9 blocks, 2.5 GB/s, 0:30 left"},
        {1, 9, 1000, 10'000'000, seconds(1), "1/12 files, 9 blocks, 1.0 kB/s, 2:46:39 left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchProgress::line(c.filesDone, 12, c.blocks, c.bytesDone, c.bytes, c.elapsed), c.line);
    }
}

TEST(BatchProgress, RedrawsInPlaceAFewTimesASecondAndClearsWhatItDrew) {
    std::vector<std::string> written;
    const BatchProgress::Clock::time_point start{};
    BatchProgress progress(
        2, 1'000'000, [&](std::string_view text) { written.emplace_back(text); }, start);
    progress.clear();
    EXPECT_TRUE(written.empty()) << "nothing drawn, nothing to clear";

    progress.add(10, 1'000'000);
    progress.redraw(start + milliseconds(100));
    EXPECT_TRUE(written.empty()) << "a run this short shows no line";
    progress.redraw(start + seconds(1));
    progress.redraw(start + seconds(1) + milliseconds(100));
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0], "\r0/2 files, 10 blocks, 1.0 MB/s");

    // A shorter line is drawn over the longer one's end.
    progress.fileDone();
    progress.redraw(start + seconds(2));
    ASSERT_EQ(written.size(), 2U);
    EXPECT_EQ(written[1], "\r1/2 files, 10 blocks, 500 kB/s");
    progress.fileDone();
    progress.redraw(start + seconds(4));
    EXPECT_EQ(written[2], "\r2/2 files, 10 blocks, 250 kB/s");

    progress.clear();
    EXPECT_EQ(written[3], "\r" + std::string(written[2].size() - 1, ' ') + "\r");
    progress.clear();
    EXPECT_EQ(written.size(), 4U);
}

}  // namespace
