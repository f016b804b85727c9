// The console and the renderer as the program connects them, with a clock
// that moves on between the console's calls, and every frame applied to a
// small terminal as it goes out: the terminal never shows a statement half
// done, and what the work drew reaches it in time.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/CodePage866.h"
#include "engine/RunState.h"
#include "frontends/dialogue/Console.h"
#include "frontends/dialogue/ProgressIndicator.h"
#include "io/TextFile.h"
#include "platform/posix/MiniTerminal.h"
#include "platform/posix/RendererFakes.h"
#include "platform/posix/TerminalRenderer.h"
#include "support/ConsoleFakes.h"
#include "support/MemoryFileSystem.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int progressRow = 15;
constexpr milliseconds deadline{100};

// Time passes a little on every look at the clock, as it does between
// the console's calls, besides the steps the test makes itself.
struct SteppingClock final : Clock {
    mutable std::chrono::steady_clock::time_point time{};
    std::chrono::steady_clock::time_point now() const override {
        time += microseconds(3);
        return time;
    }
};

// Feeds every frame into the terminal the moment it is written and lets
// the test look at the terminal after each one.
struct TerminalOutput final : OutputSink {
    MiniTerminal terminal{25, 80};
    std::function<void()> afterFrame;
    int frames = 0;
    void write(std::string_view bytes) override {
        terminal.feed(bytes);
        ++frames;
        if (afterFrame) afterFrame();
    }
};

std::string glyphsOf(std::string_view cp866) {
    std::string glyphs;
    for (const char character : cp866) glyphs += CodePage866::utf8[static_cast<std::uint8_t>(character)];
    return glyphs;
}

class WholeFrames : public testing::Test {
protected:
    WholeFrames() {
        output.afterFrame = [this] { checkRowFifteen(); };
        console.clearScreen();
    }

    std::string modelRow() const { return glyphsOf(screen.rowText(progressRow)); }
    std::string terminalRow() const { return output.terminal.rowText(progressRow); }

    // What row 15 may show: what the model held at the end of a whole
    // statement, a redraw of the progress line or a line of the error handler.
    void statementDone() { wholeStatements.insert(modelRow()); }

    // A frame goes out at the end of a statement, before the test can note
    // it; so the rows shown are compared once the work is done.
    void checkRowFifteen() { shownRows.insert(terminalRow()); }

    std::set<std::string> tornRows() const {
        std::set<std::string> torn;
        for (const std::string& shown : shownRows) {
            if (wholeStatements.count(shown) == 0) torn.insert(shown);
        }
        return torn;
    }

    // One block of a conversion as the run handles it.
    void block(RunState& state, microseconds duration) {
        clock.time += duration;
        console.checkpoint();
        ++state.linesRead;
        progress.updateProgress(state);
        statementDone();
        checkDeadline();
    }

    // A change of row 15 that has not reached the terminal must not be
    // older than the deadline.
    void checkDeadline() {
        if (terminalRow() == modelRow()) {
            behindSince.reset();
            return;
        }
        if (!behindSince) behindSince = clock.time;
        ASSERT_LE(clock.time - *behindSince, deadline) << "the terminal still shows: " << terminalRow();
    }

    void errorHandlerLines() {
        const std::pair<int, int> at[] = {{15, 12}, {15, 20}, {16, 30}};
        const std::string texts[] = {std::string(60, ' '), " Unknown error...",
                                     std::string(" Нажми CTRL-BREAK для выхода. "_cp866)};
        for (std::size_t line = 0; line < 3; ++line) {
            clock.time += microseconds(20);
            console.moveCursor(at[line].first, at[line].second);
            console.writeText(texts[line]);
            console.endLine();
            statementDone();
        }
    }

    ScreenModel screen;
    ScriptedKeyboard keyboard;
    FakeBreakFlag breakFlag;
    SteppingClock clock;
    SettableSize size;
    SettableCue cue;
    TerminalOutput output;
    TerminalRenderer renderer{output, clock, size, cue};
    MemoryFileSystem disk;
    TextFile files{disk};
    Console console{screen, keyboard, breakFlag, renderer};
    ProgressIndicator progress{console, files};

    std::set<std::string> wholeStatements{glyphsOf(std::string(80, ' '))};
    std::set<std::string> shownRows;
    std::optional<std::chrono::steady_clock::time_point> behindSince;
};

TEST_F(WholeFrames, RowFifteenShowsOnlyWholeLinesThroughConversionsAndAnError) {
    // Fast blocks that redraw far more often than the interval lets frames
    // out, slow blocks whose every redraw goes out, and the error handler's
    // lines over a progress line in between.
    const struct {
        std::uint64_t lines;
        microseconds perBlock;
        std::uint64_t failAfter;  // 0: the conversion runs to its end
    } conversions[] = {{200000, microseconds(3), 120000}, {3000, microseconds(40), 0}, {400, milliseconds(3), 0}};
    for (const auto& conversion : conversions) {
        RunState state;
        state.lineTotal = conversion.lines;
        while (state.linesRead < state.lineTotal) {
            block(state, conversion.perBlock);
            ASSERT_FALSE(HasFatalFailure());
            if (state.linesRead == conversion.failAfter) break;
        }
        if (conversion.failAfter != 0) errorHandlerLines();
    }
    renderer.refresh(screen);

    EXPECT_GT(output.frames, 20);
    const auto torn = tornRows();
    EXPECT_TRUE(torn.empty()) << "a frame showed: " << *torn.begin();
    EXPECT_EQ(terminalRow(), modelRow());
    EXPECT_TRUE(output.terminal.unexpected().empty()) << output.terminal.unexpected().front();
}

TEST_F(WholeFrames, ARedrawFollowedByALongStretchWithoutRedrawsReachesTheTerminalInTime) {
    RunState state;
    state.lineTotal = 1000;
    block(state, microseconds(10));  // 0 per cent, the first frame
    state.linesRead = 49;
    block(state, milliseconds(5));  // 5 per cent, within the interval: held back
    ASSERT_NE(terminalRow(), modelRow()) << "the redraw was not held back";
    const auto redrawn = clock.time;

    // Blocks without redraws, microseconds apart, for a whole second.
    while (clock.time - redrawn < std::chrono::seconds(1) && terminalRow() != modelRow()) {
        clock.time += microseconds(4);
        console.checkpoint();
    }
    EXPECT_EQ(terminalRow(), modelRow());
    EXPECT_LE(clock.time - redrawn, deadline);
    EXPECT_FALSE(output.terminal.cursorVisible());
    const auto torn = tornRows();
    EXPECT_TRUE(torn.empty()) << "a frame showed: " << *torn.begin();
}

}  // namespace
