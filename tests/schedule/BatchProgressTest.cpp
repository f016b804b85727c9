#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "schedule/BatchProgress.h"
#include "support/FailingThreadStarter.h"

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
        {12, 1, 0, 1000, seconds(0), "12/12 files, 1 block"},
        {3, 4500, 2'000'000, 10'000'000, seconds(1), "3/12 files, 4500 blocks, 2.0 MB/s, 0:04 left"},
        {11, 9, 500, 1'000'000, seconds(1), "11/12 files, 9 blocks, 500 B/s, 33:19 left"},
        {12, 9, 1'000'000, 1'000'000, seconds(2), "12/12 files, 9 blocks, 500 kB/s"},
        {1, 9, 25'000'000'000, 100'000'000'000, seconds(10), "1/12 files, 9 blocks, 2.5 GB/s, 0:30 left"},
        {1, 9, 1000, 10'000'000, seconds(1), "1/12 files, 9 blocks, 1.0 kB/s, 2:46:39 left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchProgress::line(c.filesDone, 12, c.blocks, c.bytesDone, c.bytes, c.elapsed), c.line);
    }
    // One file in all.
    EXPECT_EQ(BatchProgress::line(0, 1, 0, 0, 1000, seconds(0)), "0/1 file, 0 blocks");
}

// Without a timer (the system started no thread for it) the line is
// redrawn as the work calls for it, no more often than the timer would.
TEST(BatchProgress, RedrawsInPlaceInOneWriteCutToTheTerminalAndClearsAroundOtherText) {
    std::vector<std::string> written;
    std::size_t columns = 0;
    const BatchProgress::Clock::time_point start{};
    BatchProgress progress(
        2, 1'000'000, [&](std::string_view text) { written.emplace_back(text); }, start, [&] { return columns; });
    FailingThreadStarter noThreads(1, true);
    EXPECT_FALSE(progress.startTimer(noThreads));
    progress.around([&] { written.emplace_back("report\n"); });
    EXPECT_EQ(written, std::vector<std::string>{"report\n"}) << "nothing drawn, nothing to clear";
    written.clear();

    progress.add(10, 1'000'000);
    progress.redraw(start + milliseconds(100));
    EXPECT_TRUE(written.empty()) << "a run this short shows no line";
    progress.redraw(start + seconds(1));
    progress.redraw(start + seconds(1) + milliseconds(100));
    const std::vector<std::string> first = {"\r0/2 files, 10 blocks, 1.0 MB/s"};
    EXPECT_EQ(written, first);

    // A shorter line blanks the longer one's end, in the same write.
    progress.add(0, 23'000'000);
    progress.redraw(start + seconds(2));
    ASSERT_EQ(written.size(), 2U);
    EXPECT_EQ(written[1], "\r0/2 files, 10 blocks, 12 MB/s \r0/2 files, 10 blocks, 12 MB/s");

    // One column short of the terminal's width, read at each redraw.
    progress.fileDone();
    columns = 20;
    progress.redraw(start + seconds(3));
    ASSERT_EQ(written.size(), 3U);
    EXPECT_EQ(written[2], "\r1/2 files, 10 block");
    columns = 80;
    progress.fileDone();
    progress.redraw(start + seconds(4));
    ASSERT_EQ(written.size(), 4U);
    EXPECT_EQ(written[3], "\r2/2 files, 10 blocks, 6.0 MB/s");

    // Other text goes out with the line off the screen, which comes back at
    // the next redraw that is due, not at once.
    progress.around([&] { written.emplace_back("report\n"); });
    progress.redraw(start + seconds(4) + milliseconds(100));
    ASSERT_EQ(written.size(), 6U);
    EXPECT_EQ(written[4], "\r" + std::string(written[3].size() - 1, ' ') + "\r");
    EXPECT_EQ(written[5], "report\n");
    progress.redraw(start + seconds(5));
    ASSERT_EQ(written.size(), 7U);
    progress.finish();
    ASSERT_EQ(written.size(), 8U);
    EXPECT_EQ(written[7], "\r" + std::string(written[6].size() - 1, ' ') + "\r");
    progress.finish();
    EXPECT_EQ(written.size(), 8U);
}

// The timer draws the line while nothing else happens, and stops with the
// run; what it draws is never interleaved with other text.
TEST(BatchProgress, ItsOwnTimerRedrawsTheLineWhileTheWorkIsStillAndStopsAtTheEnd) {
    std::mutex lock;
    std::vector<std::string> written;
    auto count = [&] {
        const std::lock_guard hold(lock);
        return written.size();
    };
    // Begun long enough ago for the line to be due at once.
    BatchProgress progress(
        3, 0,
        [&](std::string_view text) {
            const std::lock_guard hold(lock);
            written.emplace_back(text);
        },
        BatchProgress::Clock::now() - seconds(1));
    ASSERT_TRUE(progress.startTimer(ThreadStarter::system()));
    for (int waited = 0; count() < 3 && waited < 1000; ++waited) std::this_thread::sleep_for(milliseconds(10));
    ASSERT_GE(count(), 3U);
    // Calls from the work add nothing while the timer draws.
    const std::size_t before = count();
    for (int call = 0; call < 100; ++call) progress.redraw(BatchProgress::Clock::now() + seconds(10 + call));
    EXPECT_LE(count(), before + 1);
    progress.around([&] {
        const std::lock_guard hold(lock);
        written.emplace_back("report\n");
    });
    progress.finish();
    const std::size_t atEnd = count();
    std::this_thread::sleep_for(BatchProgress::interval * 2);
    EXPECT_EQ(count(), atEnd);
    const std::lock_guard hold(lock);
    for (std::size_t index = 0; index < written.size(); ++index) {
        if (written[index] == "report\n") {
            // The line was off the screen before it.
            ASSERT_GT(index, 0U);
            EXPECT_EQ(written[index - 1].back(), '\r');
            continue;
        }
        EXPECT_EQ(written[index].front(), '\r');
        EXPECT_EQ(written[index].find('\n'), std::string::npos);
    }
    // Nothing of the line is left: the report took it off, or the end did.
    const std::string& last = written.back();
    EXPECT_TRUE(last == "report\n" || last.find_first_not_of(" \r") == std::string::npos) << last;
}

}  // namespace
