#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/TestDirectory.h"
#include "e2e/TmuxSession.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One redraw of the progress line as the pane received it: where it began
// in the bytes, when the test first saw it, and its text.
struct Redraw {
    std::size_t at;
    Clock::time_point seen;
    std::string text;
};

// The redraws in the bytes written so far that follow `from`: each begins
// with a carriage return and shows the files done.
void collectRedraws(const std::string& bytes, std::size_t& from, std::vector<Redraw>& redraws) {
    for (std::size_t start = bytes.find('\r', from); start != std::string::npos; start = bytes.find('\r', from)) {
        const std::size_t end = bytes.find_first_of("\r\n", start + 1);
        if (end == std::string::npos) return;  // the rest is still on its way
        from = end;
        std::string text = bytes.substr(start + 1, end - start - 1);
        if (text.find(" files, ") == std::string::npos) continue;  // a blanking, or a report line
        // The blanks over a longer line's end, then the line again, in the
        // same write: one redraw.
        if (text.ends_with(' ')) {
            const std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
            const std::size_t next = bytes.find_first_of("\r\n", end + 1);
            if (next == std::string::npos) {
                from = start;
                return;
            }
            if (bytes.compare(end + 1, next - end - 1, trimmed) == 0) continue;
        }
        redraws.push_back({start, Clock::now(), text});
    }
}

// A batch run made long by its input, a named pipe fed a line every tenth
// of a second, on a terminal of 80 columns that shrinks to 40 halfway: the
// progress line is redrawn by its own timer a steady 4 to 10 times a second
// though the only worker waits for its input all along, each redraw fits
// the width the terminal has at that moment, and at the end nothing of the
// line is left on the screen or in its scrollback.
TEST(ProgressLine, IsRedrawnSteadilyCutToTheTerminalsWidthAndLeavesNoRows) {
    TestDirectory directory;
    // Regular files read before and still to read after the slow one make
    // the line long: it shows the rate and the time left.
    std::string large;
    for (int line = 0; line < 20000; ++line) large += "N" + std::to_string(line) + " G0\r\n";
    directory.write("first.iso", large);
    directory.write("last.iso", large);
    directory.write("run.sh",
                    "while [ ! -e go ]; do sleep 0.05; done\n"
                    "mkfifo slow.iso\n"
                    "\"$1\" -m -w --progress first.iso slow.iso last.iso & pid=$!\n"
                    "exec 3>slow.iso\n"
                    "i=0; while [ $i -lt 40 ]; do printf 'N%d G0\\r\\n' $i >&3; i=$((i+1)); sleep 0.1; done\n"
                    "exec 3>&-\n"
                    "wait $pid; echo \"status $?\" > status\n");
    TmuxSession pane(directory.path(), std::string("sh run.sh '") + CC300_PROGRAM + "'");
    if (!pane.started()) GTEST_SKIP() << "tmux did not start";
    const std::string log = directory / "pane.log";
    pane.recordOutput(log);
    directory.write("go", "");

    std::vector<Redraw> redraws;
    std::size_t looked = 0;
    std::size_t narrowedAt = std::string::npos;
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(30);
    while (!directory.has("status") && Clock::now() < limit) {
        const std::string bytes = directory.read("pane.log");
        collectRedraws(bytes, looked, redraws);
        if (narrowedAt == std::string::npos && redraws.size() >= 8) {
            pane.resize(25, 40);
            narrowedAt = bytes.size();
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(directory.has("status")) << "the run did not end\n" << pane.capture().picture();
    EXPECT_EQ(directory.read("status"), "status 0\n");
    collectRedraws(directory.read("pane.log"), looked, redraws);
    ASSERT_GE(redraws.size(), 12U) << "a run of four seconds draws its line many times";
    ASSERT_NE(narrowedAt, std::string::npos);

    // Steady: the typical pause between two redraws is that of 4 to 10 a
    // second, and none is long, whatever the worker waits for.
    std::vector<long long> pauses;
    for (std::size_t index = 1; index < redraws.size(); ++index) {
        pauses.push_back(
            std::chrono::duration_cast<milliseconds>(redraws[index].seen - redraws[index - 1].seen).count());
    }
    std::vector<long long> sorted = pauses;
    std::sort(sorted.begin(), sorted.end());
    const long long typical = sorted[sorted.size() / 2];
    EXPECT_GE(typical, 100);
    EXPECT_LE(typical, 250);
    EXPECT_LT(sorted.back(), 1500) << "the line stood still";

    // One column short of the width the terminal had: the window changed
    // size while a redraw may already have been on its way.
    bool longerThanNarrow = false;
    std::size_t afterNarrowing = 0;
    for (const Redraw& redraw : redraws) {
        EXPECT_LE(redraw.text.size(), 79U) << redraw.text;
        longerThanNarrow = longerThanNarrow || redraw.text.size() > 39;
        if (redraw.at > narrowedAt && ++afterNarrowing > 1) {
            EXPECT_LE(redraw.text.size(), 39U) << redraw.text;
        }
    }
    EXPECT_TRUE(longerThanNarrow) << "no line was long enough to be cut";
    EXPECT_GE(afterNarrowing, 3U);

    // Cleared: the screen keeps no row of it, and the scrollback at most
    // the one the terminal wrapped itself when its window narrowed under
    // a line drawn for the wider one; a redraw leaves none.
    EXPECT_FALSE(pane.capture().contains(" files, ")) << pane.capture().picture();
    const std::string history = pane.history();
    std::size_t rows = 0;
    for (std::size_t at = history.find(" files, "); at != std::string::npos; at = history.find(" files, ", at + 1)) {
        ++rows;
    }
    EXPECT_LE(rows, 1U) << history;
}

}  // namespace
