/*
 * Drives the console renderer with a window held in memory and a clock that stands still until a
 * test moves it, so that frames, held-back changes and cursor moves can be foreseen. A test
 * changes the screen model, calls the renderer and compares the window's cells and call counts
 * with what it expects. Rows and columns count from 1 in the model and in the window's calls.
 * refresh sends changes at once, refreshSoon sends at most one frame in an interval, and
 * sendHeldBack delivers what refreshSoon kept when no further redraw comes.
 */
#include "platform/windows/ConsoleRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CodePage866.h"

namespace {

// A console window of any size that keeps what was written into it, and
// every call.
struct RecordingCells final : ConsoleCells {
    explicit RecordingCells(TerminalSize size) { resize(size); }
    // Fills the window with '#', which is no blank, so a cell that should have been blanked and
    // was not shows up. What earlier frames painted is lost here, but the history and the counters
    // stay.
    void resize(TerminalSize size) {
        current = size;
        shown.assign(static_cast<std::size_t>(size.rows), std::u16string(static_cast<std::size_t>(size.columns), u'#'));
    }
    TerminalSize size() override { return current; }
    // A run must lie within one row: 80 characters from column 1 fit a window of 80 columns, and
    // so does one character at column 80, since 79 + 1 is 80. The assertions leave the function
    // before a bad position can index the rows.
    void write(int row, int column, std::u16string_view characters) override {
        ASSERT_GE(row, 1);
        ASSERT_LE(row, current.rows);
        ASSERT_GE(column, 1);
        ASSERT_LE(column - 1 + static_cast<int>(characters.size()), current.columns);
        // As many characters go out as come in, so the row keeps the width of the window.
        shown[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1), characters.size(),
                                                         characters);
        ++writes;
        // Counts the writes a user would see with the cursor jumping about; frames of the work
        // must add none.
        if (cursorShown) ++writesWithCursorShown;
        cellsWritten += static_cast<int>(characters.size());
    }
    void placeCursor(int row, int column) override {
        cursorRow = row;
        cursorColumn = column;
        ++cursorMoves;
    }
    void showCursor(bool shownNow) override {
        cursorShown = shownNow;
        ++visibilityChanges;
    }
    void startFreshLine(int row) override { freshLineRow = row; }
    // The rows are copied before they are blanked, and each scroll adds the whole window, so one
    // scroll of 25 rows leaves 25 entries in the history.
    void scrollIntoHistory() override {
        for (std::u16string& row : shown) history.push_back(row);
        for (std::u16string& row : shown) row.assign(row.size(), u' ');
        ++scrolls;
    }
    void ringBell() override { ++bells; }
    // Takes positions from 1 like the other calls but checks no range, so the caller must stay
    // within the window.
    char16_t at(int row, int column) const {
        return shown[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
    // Resets only the counters of cell writes and cursor moves. The cells, the cursor's position,
    // the scrolls and the bells are kept, so a test can still compare them afterwards.
    void forgetCalls() { writes = cellsWritten = cursorMoves = 0; }

    TerminalSize current;
    std::vector<std::u16string> shown;
    std::vector<std::u16string> history;  // the rows scrolled off the window's top
    int scrolls = 0;
    int writes = 0;
    int cellsWritten = 0;
    int cursorMoves = 0;
    int cursorRow = 0;
    int cursorColumn = 0;
    // Starts out visible, so that the first frame of the work has to hide it and counts as one
    // change.
    bool cursorShown = true;
    int visibilityChanges = 0;
    int writesWithCursorShown = 0;
    // 0 is no row of the window and stands for a line never started.
    int freshLineRow = 0;
    int bells = 0;
};

struct SettableClock final : Clock {
    std::chrono::steady_clock::time_point time{};
    std::chrono::steady_clock::time_point now() const override { return time; }
};

class ConsoleRendererTest : public ::testing::Test {
protected:
    // The characters run from '!' to 'z', so none is a blank. Neighbours in a row differ by one
    // step and neighbours in a column by seven, so a cell painted one place off is noticed: row 1,
    // column 1 gives '!' + 8, which is ')', and row 2, column 1 gives '0'.
    void fillWithPattern() {
        for (int row = 1; row <= ScreenModel::rows; ++row) {
            for (int column = 1; column <= ScreenModel::columns; ++column) {
                screen.put(row, column, static_cast<std::uint8_t>('!' + (row * 7 + column) % 90));
            }
        }
    }
    // Compares the top left part of the window with the model, whose bytes are code page 866 and
    // are looked up as UTF-16 first. With 0 rows or columns it compares nothing. A failed
    // assertion ends this helper, not the test that called it.
    void expectShowsScreen(int rows, int columns) {
        for (int row = 1; row <= rows; ++row) {
            for (int column = 1; column <= columns; ++column) {
                ASSERT_EQ(cells.at(row, column), CodePage866::utf16[screen.cell(row, column).character])
                    << "row " << row << " column " << column;
            }
        }
    }

    ScreenModel screen;
    RecordingCells cells{{25, 80}};
    SettableClock clock;
    // Declared last because it is built on the window and the clock, which must exist before it
    // and outlive it.
    ConsoleRenderer renderer{cells, clock};
};

TEST_F(ConsoleRendererTest, FirstRefreshWritesEveryCellAndPlacesTheCursor) {
    fillWithPattern();
    screen.placeCursor(10, 50);
    renderer.refresh(screen);
    expectShowsScreen(25, 80);
    EXPECT_EQ(cells.cursorRow, 10);
    EXPECT_EQ(cells.cursorColumn, 50);
    // A refresh also uses up the model's record of changes; without that, the same cells would
    // count as changed on the next one.
    EXPECT_FALSE(screen.anyDamage());
}

// What the console showed before the first frame goes up into its history,
// whole, before any cell is written; the later frames scroll nothing.
TEST_F(ConsoleRendererTest, TheFirstFrameScrollsWhatTheConsoleShowedIntoItsHistory) {
    // The old content must differ from what the frame paints, and the prompt on row 23, index 22,
    // shows that the rows keep their order in the history.
    for (std::u16string& row : cells.shown) row.assign(row.size(), u'x');
    cells.shown[22].replace(0, 5, u"C:\\>_");
    fillWithPattern();
    renderer.refresh(screen);
    ASSERT_EQ(cells.history.size(), 25U);
    EXPECT_EQ(cells.history[22].substr(0, 5), u"C:\\>_");
    EXPECT_EQ(cells.history[0], std::u16string(80, u'x'));
    expectShowsScreen(25, 80);
    screen.put(3, 3, 'A');
    renderer.refresh(screen);
    EXPECT_EQ(cells.scrolls, 1);
}

TEST_F(ConsoleRendererTest, TheCursorIsHiddenWhileTheProgramWorksAndShownForAKey) {
    renderer.refreshSoon(screen);
    EXPECT_FALSE(cells.cursorShown) << "the first frame of the work";
    for (int percent = 5; percent <= 100; percent += 5) {
        clock.time += ConsoleRenderer::updateInterval;
        // The digit alternates between 5 and 0, so the cell changes on each step, and with a whole
        // interval gone by each step has a frame to send.
        screen.put(15, 1, static_cast<std::uint8_t>('0' + percent % 10));
        renderer.refreshSoon(screen);
    }
    EXPECT_FALSE(cells.cursorShown);
    EXPECT_EQ(cells.visibilityChanges, 1) << "hidden once, not on every frame";
    renderer.refresh(screen);
    EXPECT_TRUE(cells.cursorShown) << "a key is awaited";
    // The work that follows a reply hides it at once, however soon.
    screen.put(15, 2, 'x');
    renderer.refreshSoon(screen);
    EXPECT_FALSE(cells.cursorShown);
    // It is hidden before the cells of a frame of the work are painted.
    EXPECT_EQ(cells.writesWithCursorShown, 0);
}

struct HandBackCase {
    const char* what;
    std::vector<int> rowsWithText;
    // The row expected in the call to startFreshLine. It is one below the lowest row with text, so
    // text on rows 5 and 10 gives 11. With CursorRow the cursor's row wins if it is lower still:
    // text on row 12 gives 13, but 14 when the cursor stands on 14.
    int freshLine;
    // By default the cursor is on row 2, and the blank screen still expects row 1: BelowTheScreen
    // takes no account of the cursor.
    int cursorRow = 2;
    PromptPlace place = PromptPlace::BelowTheScreen;
};

TEST_F(ConsoleRendererTest, TheShellContinuesOnABlankLineBelowEverythingLeftOnTheScreen) {
    const HandBackCase cases[] = {
        {"a blank screen", {}, 1},
        {"a prompt on row 10", {5, 10}, 11},
        {"a failed run's hint on row 16", {10, 11, 15, 16}, 17},
        {"text on the last row", {3, 25}, 26},
        // After the final message: where its line end left the cursor,
        // a row further down when the message ended in column 80.
        {"the final message", {12}, 13, 13, PromptPlace::CursorRow},
        {"a final message up to column 80", {12}, 14, 14, PromptPlace::CursorRow},
        {"a cursor above the text", {12, 13}, 14, 2, PromptPlace::CursorRow},
    };
    for (const HandBackCase& c : cases) {
        ScreenModel shown;
        RecordingCells window{{25, 80}};
        // A renderer remembers whether it has sent a frame, so each case gets its own, along with
        // its own model and window.
        ConsoleRenderer handing{window, clock};
        for (const int row : c.rowsWithText) shown.put(row, 40, 'x');
        shown.placeCursor(c.cursorRow, 1);
        // A frame must have gone out before the hand-back, or no fresh line is started. This one
        // also hides the cursor, so finding it shown afterwards is the work of handBack.
        handing.refreshSoon(shown);
        handing.handBack(shown, c.place);
        EXPECT_EQ(window.freshLineRow, c.freshLine) << c.what;
        EXPECT_TRUE(window.cursorShown) << c.what;
    }
    // Before the first frame the window is the shell's own still.
    renderer.handBack(screen);
    EXPECT_EQ(cells.freshLineRow, 0);
}

TEST_F(ConsoleRendererTest, CodePage866GoesOutAsItsUnicodeCharacters) {
    // The shade characters of the progress bar, a box corner, Cyrillic.
    const std::pair<std::uint8_t, char16_t> samples[] = {{176, u'░'}, {178, u'▓'}, {201, u'╔'},     {128, u'А'},
                                                         {239, u'я'}, {'A', u'A'}, {255, u'\u00a0'}};
    int column = 1;
    for (const auto& [code, expected] : samples) screen.put(1, column++, code);
    renderer.refresh(screen);
    column = 1;
    for (const auto& [code, expected] : samples) EXPECT_EQ(cells.at(1, column++), expected) << int{code};
}

TEST_F(ConsoleRendererTest, UnchangedScreenCostsNoCall) {
    fillWithPattern();
    renderer.refresh(screen);
    cells.forgetCalls();
    renderer.refresh(screen);
    renderer.refreshSoon(screen);
    EXPECT_EQ(cells.writes, 0);
    EXPECT_EQ(cells.cursorMoves, 0);
}

TEST_F(ConsoleRendererTest, ChangesGoOutAsRunsOfTheChangedCells) {
    renderer.refresh(screen);
    cells.forgetCalls();
    // Two changes four cells apart are one run; one far away is another.
    screen.put(3, 10, 'a');
    screen.put(3, 15, 'b');
    screen.put(3, 70, 'c');
    screen.put(20, 1, 'd');
    renderer.refresh(screen);
    expectShowsScreen(25, 80);
    EXPECT_EQ(cells.writes, 3);
    // Columns 10 to 15 make one run of 6 cells, with the four unchanged ones between rewritten as
    // they were; column 70 and row 20 add one cell each.
    EXPECT_EQ(cells.cellsWritten, 6 + 1 + 1);
}

TEST_F(ConsoleRendererTest, CursorMoveAloneOnlyPlacesTheCursor) {
    renderer.refresh(screen);
    cells.forgetCalls();
    screen.placeCursor(25, 80);
    renderer.refresh(screen);
    EXPECT_EQ(cells.writes, 0);
    EXPECT_EQ(cells.cursorRow, 25);
    EXPECT_EQ(cells.cursorColumn, 80);
}

TEST_F(ConsoleRendererTest, TheBellRingsAtOnceAndTouchesNoCellNorTheCursor) {
    renderer.refresh(screen);
    cells.forgetCalls();
    renderer.ringBell();
    EXPECT_EQ(cells.bells, 1);
    EXPECT_EQ(cells.writes, 0);
    EXPECT_EQ(cells.cursorMoves, 0);
}

TEST_F(ConsoleRendererTest, RefreshSoonWritesAtMostOneFramePerInterval) {
    renderer.refreshSoon(screen);
    screen.put(1, 1, 'x');
    renderer.refreshSoon(screen);
    // The blank comes from the first frame, since the window began with '#'; the 'x' is held back
    // because the clock has not moved.
    EXPECT_EQ(cells.at(1, 1), u' ');
    clock.time += ConsoleRenderer::updateInterval;
    // Nothing changed in the model since the last call, so this also shows that a held-back change
    // is not lost.
    renderer.refreshSoon(screen);
    EXPECT_EQ(cells.at(1, 1), u'x');
}

// The last redraw of a long stretch without redraws still reaches the
// window: the checkpoints between blocks send it once its interval is over.
TEST_F(ConsoleRendererTest, AHeldBackFrameGoesOutFromTheCheckpointsOnceItsIntervalIsOver) {
    renderer.refreshSoon(screen);
    screen.put(1, 1, 'x');
    renderer.refreshSoon(screen);
    for (int call = 0; call < 100; ++call) renderer.sendHeldBack(screen);
    EXPECT_EQ(cells.at(1, 1), u' ');  // still within the interval
    clock.time += ConsoleRenderer::updateInterval;
    // The clock need not be read on each call. This many calls in a row take in at least one
    // reading, wherever the hundred calls before left the count.
    for (int call = 0; call < ConsoleRenderer::callsPerClockRead; ++call) renderer.sendHeldBack(screen);
    EXPECT_EQ(cells.at(1, 1), u'x');
}

struct WindowCase {
    TerminalSize size;
};

// Each size runs with a fresh model, window and renderer from the base fixture, so the first
// refresh is that renderer's first frame.
class ConsoleRendererWindowTest : public ConsoleRendererTest, public ::testing::WithParamInterface<WindowCase> {};

// A window of another size shows the part of the screen that fits; the rest
// of a larger one is blank; a change of size repaints every cell.
TEST_P(ConsoleRendererWindowTest, ClipsToTheWindowAndRepaintsWhenItsSizeChanges) {
    const TerminalSize size = GetParam().size;
    fillWithPattern();
    screen.placeCursor(25, 80);
    cells.resize(size);
    renderer.refresh(screen);
    const int rows = std::min(size.rows, ScreenModel::rows);
    const int columns = std::min(size.columns, ScreenModel::columns);
    expectShowsScreen(rows, columns);
    for (int row = 1; row <= size.rows; ++row) {
        for (int column = 1; column <= size.columns; ++column) {
            // The cells of the model were compared above. What remains is the margin of a larger
            // window: for 30 rows of 120 columns, rows 26 to 30 and columns 81 to 120.
            if (row <= ScreenModel::rows && column <= ScreenModel::columns) continue;
            ASSERT_EQ(cells.at(row, column), u' ') << "row " << row << " column " << column;
        }
    }
    // The model's cursor is at 25, 80 and is pulled back to the last cell that fits: 10, 30 in a
    // window of 10 rows and 30 columns. A window without cells still gets 1, 1, never 0.
    EXPECT_EQ(cells.cursorRow, std::max(rows, 1));
    EXPECT_EQ(cells.cursorColumn, std::max(columns, 1));

    // Back at 80x25 without a change of the model: every cell comes again.
    cells.resize({25, 80});
    // The first refresh left no change recorded in the model, so only the new size can bring the
    // cells back, and resize has wiped what was painted before.
    renderer.refresh(screen);
    expectShowsScreen(25, 80);
    EXPECT_EQ(cells.cursorRow, 25);
    EXPECT_EQ(cells.cursorColumn, 80);
}

// The sizes cover a window short of rows, short of columns, short of both, larger in both, larger
// in columns alone, and one with no cells.
INSTANTIATE_TEST_SUITE_P(Sizes, ConsoleRendererWindowTest,
                         ::testing::Values(WindowCase{{24, 80}}, WindowCase{{25, 40}}, WindowCase{{10, 30}},
                                           WindowCase{{30, 120}}, WindowCase{{25, 100}}, WindowCase{{0, 0}}),
                         [](const ::testing::TestParamInfo<WindowCase>& parameter) {
                             // The name puts the columns first, the reverse of TerminalSize: {24,
                             // 80} becomes 80x24. Names must differ from one another, so a size
                             // may be listed only once.
                             return std::to_string(parameter.param.size.columns) + "x" +
                                    std::to_string(parameter.param.size.rows);
                         });

}  // namespace
