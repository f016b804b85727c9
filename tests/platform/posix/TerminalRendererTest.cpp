#include "platform/posix/TerminalRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CodePage866.h"
#include "platform/posix/MiniTerminal.h"
#include "platform/posix/RendererFakes.h"

namespace {

// The form in which the terminal model reports the attributes of a painted cell; an erased cell
// outside the screen has an empty string instead.
const std::string greyOnBlack = "0;37;40";

// The envelope of every frame that paints cells; `cursor` is its closing
// cursor position, e.g. "1;1".
std::string frameOf(const std::string& cells, const std::string& cursor) {
    // Automatic wrapping is off while cells are painted, so that a character in the bottom right
    // corner cannot scroll the terminal. Colours, wrapping and cursor are put back at the end of
    // the same frame.
    return "\x1b[?25l\x1b[?7l" + cells + "\x1b[0m\x1b[?7h\x1b[" + cursor + "H\x1b[?25h";
}

class TerminalRendererTest : public ::testing::Test {
protected:
    // Takes code page 866 bytes, one per cell; the column runs on without wrapping to the next
    // row.
    void write(int row, int column, std::string_view text) {
        for (char c : text) screen.put(row, column++, static_cast<std::uint8_t>(c));
    }
    // Fills the screen with a pattern in which every cell differs from its neighbours.
    void fillWithPattern() {
        for (int row = 1; row <= ScreenModel::rows; ++row) {
            for (int column = 1; column <= ScreenModel::columns; ++column) {
                // A step to the right changes the code by 1 and a step down by 7, neither a
                // multiple of 90, so a cell painted one place off shows up. Row 1, column 1 gives
                // '!' + 8, which is ')'; no code is a blank.
                screen.put(row, column, static_cast<std::uint8_t>('!' + (row * 7 + column) % 90));
            }
        }
    }
    // Compares only the top left part given by rows and columns, for terminals smaller or larger
    // than the screen. A failed ASSERT leaves this helper, not the test that called it.
    void expectShowsScreen(const MiniTerminal& terminal, int rows, int columns) {
        for (int row = 1; row <= rows; ++row) {
            for (int column = 1; column <= columns; ++column) {
                const MiniTerminal::Cell& shown = terminal.cell(row, column);
                ASSERT_EQ(shown.glyph, CodePage866::utf8[screen.cell(row, column).character])
                    << "row " << row << " column " << column;
                ASSERT_EQ(shown.attributes, greyOnBlack) << "row " << row << " column " << column;
            }
        }
        EXPECT_TRUE(terminal.unexpected().empty()) << terminal.unexpected().front();
        EXPECT_EQ(terminal.scrolls(), 0);
    }

    void expectShowsScreenAllowingScrolls(const MiniTerminal& terminal) {
        for (int row = 1; row <= ScreenModel::rows; ++row) {
            for (int column = 1; column <= ScreenModel::columns; ++column) {
                ASSERT_EQ(terminal.cell(row, column).glyph, CodePage866::utf8[screen.cell(row, column).character])
                    << "row " << row << " column " << column;
            }
        }
    }

    ScreenModel screen;
    RecordingOutput output;
    SettableClock clock;
    SettableSize size;
    SettableCue cue;
    // Declared last, since members are built in order of declaration and the renderer is given the
    // four before it.
    TerminalRenderer renderer{output, clock, size, cue};
};

TEST_F(TerminalRendererTest, FirstRefreshPaintsEveryCellIncludingTheBottomRightWithoutScrolling) {
    fillWithPattern();
    write(1, 1, "     ");  // blanks are painted like any character
    write(25, 80, "Z");
    screen.placeCursor(10, 50);
    MiniTerminal terminal(25, 80, "#");

    renderer.refresh(screen);
    terminal.feed(output.bytes);

    expectShowsScreen(terminal, 25, 80);
    EXPECT_EQ(terminal.cursorRow(), 10);
    EXPECT_EQ(terminal.cursorColumn(), 50);
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_TRUE(terminal.autowrap());
    // The whole frame goes out in a single write, and sending it clears the screen's damage.
    EXPECT_EQ(output.writes, 1);
    EXPECT_FALSE(screen.anyDamage());
}

TEST_F(TerminalRendererTest, ShadeCharactersAndCyrillicShowAsTheirUtf8Glyphs) {
    screen.put(15, 1, 176);
    screen.put(15, 2, 178);
    screen.put(15, 3, 0x94);  // Ф
    MiniTerminal terminal(25, 80);

    renderer.refresh(screen);
    terminal.feed(output.bytes);

    EXPECT_EQ(terminal.cell(15, 1).glyph, "░");
    EXPECT_EQ(terminal.cell(15, 2).glyph, "▓");
    EXPECT_EQ(terminal.cell(15, 3).glyph, "Ф");
    EXPECT_EQ(terminal.cell(15, 4).glyph, " ");
}

TEST_F(TerminalRendererTest, UnchangedScreenCostsNoBytes) {
    write(3, 3, "text");
    renderer.refresh(screen);
    output.take();

    renderer.refresh(screen);
    write(3, 3, "text");  // rewriting the same characters changes nothing either
    renderer.refresh(screen);

    EXPECT_EQ(output.bytes, "");
    // take() empties the bytes but not the count, so 1 is the first refresh alone: a refresh with
    // nothing to say does not even make an empty write.
    EXPECT_EQ(output.writes, 1);
}

TEST_F(TerminalRendererTest, ChangedCellsAloneAreSentOneRunEach) {
    renderer.refresh(screen);
    output.take();

    write(3, 5, "ab");
    write(3, 20, "c");
    write(25, 80, "z");
    renderer.refresh(screen);

    // The colours are sent once, before the first run, and stay in force over the cursor moves to
    // the next ones. The frame closes at 1;1 because the test never placed the cursor.
    EXPECT_EQ(output.bytes, frameOf("\x1b[3;5H\x1b[0;37;40mab\x1b[3;20Hc\x1b[25;80Hz", "1;1"));
}

// Up to four unchanged cells between two changes cost fewer bytes sent
// again than a cursor move over them; five are jumped over.
TEST_F(TerminalRendererTest, ShortUnchangedGapsAreSentAgainLongerOnesJumped) {
    renderer.refresh(screen);
    output.take();

    // "ab" fills columns 5 and 6, so columns 7 to 10 are the gap of four that is sent again as
    // blanks. After the "c" in column 11, columns 12 to 16 are the gap of five that is jumped.
    write(3, 5, "ab");
    write(3, 11, "c");
    write(3, 17, "d");
    renderer.refresh(screen);

    EXPECT_EQ(output.bytes, frameOf("\x1b[3;5H\x1b[0;37;40mab    c\x1b[3;17Hd", "1;1"));
}

// What counts is how the cell stands at the refresh against what was last sent, not that it was
// written to in between.
TEST_F(TerminalRendererTest, CellChangedAndChangedBackIsNotSent) {
    renderer.refresh(screen);
    output.take();

    write(4, 4, "x");
    write(4, 4, " ");
    renderer.refresh(screen);

    EXPECT_EQ(output.bytes, "");
}

TEST_F(TerminalRendererTest, CursorMoveAloneSendsOnlyThePosition) {
    renderer.refresh(screen);
    output.take();

    screen.placeCursor(24, 1);
    renderer.refresh(screen);

    // With no cell to paint the frame's envelope is left out as well.
    EXPECT_EQ(output.bytes, "\x1b[24;1H");
}

// The bell goes out at once, alone, and leaves the screen to the next frame.
TEST_F(TerminalRendererTest, TheBellIsSentAtOnceAndChangesNothingElse) {
    renderer.refresh(screen);
    output.take();
    write(3, 3, "x");
    renderer.ringBell();
    EXPECT_EQ(output.take(), "\a");
    renderer.refresh(screen);
    EXPECT_NE(output.bytes.find('x'), std::string::npos);
    EXPECT_EQ(output.bytes.find('\a'), std::string::npos);
}

// A window smaller than the screen gets a one-line notice instead of a
// screen nobody could use, until a resize makes it large enough again.
TEST_F(TerminalRendererTest, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
    fillWithPattern();
    renderer.refresh(screen);
    output.take();

    size.current = {10, 40};
    cue.asked = true;
    MiniTerminal small(10, 40, "#");
    renderer.refresh(screen);
    small.feed(output.take());
    EXPECT_TRUE(small.rowText(1).starts_with("The window is 40x10")) << small.rowText(1);
    for (int row = 2; row <= 10; ++row) EXPECT_EQ(small.rowText(row), std::string(40, ' ')) << "row " << row;
    EXPECT_TRUE(small.unexpected().empty()) << small.unexpected().front();

    write(5, 5, "typed meanwhile");
    renderer.refresh(screen);
    EXPECT_EQ(output.bytes, "") << "nothing of the screen while it does not fit";

    size.current = {25, 80};
    cue.asked = true;
    MiniTerminal large(25, 80, "#");
    renderer.refresh(screen);
    large.feed(output.take());
    expectShowsScreen(large, 25, 80);
}

TEST_F(TerminalRendererTest, LargeTerminalShowsTheScreenTopLeftAndBlanksTheRest) {
    size.current = {30, 100};
    fillWithPattern();
    MiniTerminal terminal(30, 100, "#");

    renderer.refresh(screen);
    terminal.feed(output.bytes);

    expectShowsScreen(terminal, 25, 80);
    for (int row = 1; row <= 30; ++row) {
        // Beside the screen, in rows 1 to 25, the blank part starts at column 81; below it, from
        // row 26, at column 1.
        for (int column = row <= 25 ? 81 : 1; column <= 100; ++column) {
            ASSERT_EQ(terminal.cell(row, column).glyph, " ") << "row " << row << " column " << column;
            ASSERT_EQ(terminal.cell(row, column).attributes, "") << "row " << row << " column " << column;
        }
    }
}

TEST_F(TerminalRendererTest, RepaintCueRepaintsWholeAtTheNewSize) {
    fillWithPattern();
    renderer.refresh(screen);
    output.take();

    cue.asked = true;
    size.current = {30, 100};
    MiniTerminal resized(30, 100, "#");
    renderer.refresh(screen);
    resized.feed(output.bytes);

    expectShowsScreen(resized, 25, 80);
    EXPECT_FALSE(cue.asked);
}

TEST_F(TerminalRendererTest, RefreshSoonSendsAtMostOneFramePerInterval) {
    renderer.refreshSoon(screen);
    EXPECT_EQ(output.writes, 1);

    write(1, 1, "a");
    // The first frame went out at once. Half an interval later the next is held back and its
    // damage kept; the second step makes it one and a half intervals, and the frame is sent.
    clock.time += TerminalRenderer::updateInterval / 2;
    renderer.refreshSoon(screen);
    EXPECT_EQ(output.writes, 1);
    EXPECT_TRUE(screen.anyDamage());

    clock.time += TerminalRenderer::updateInterval;
    renderer.refreshSoon(screen);
    EXPECT_EQ(output.writes, 2);

    write(1, 2, "b");
    renderer.refresh(screen);  // refresh does not wait
    EXPECT_EQ(output.writes, 3);
}

TEST_F(TerminalRendererTest, HandBackResetsTheTerminalBelowTheLowestShownRow) {
    renderer.handBack();
    EXPECT_EQ(output.bytes, "");  // nothing painted, nothing to hand back

    write(12, 21, "message");
    screen.placeCursor(13, 1);
    renderer.refresh(screen);
    output.take();
    renderer.handBack();

    // Row 12 is the lowest with text; the cursor's row 13 plays no part. The line break comes last
    // and takes the shell to row 13.
    EXPECT_EQ(output.bytes, "\x1b[0m\x1b[?7h\x1b[12;1H\x1b[?25h\r\n");
}

// The shell's prompt follows the hand-back at the terminal's cursor: it
// must start in column 1 of a blank line below everything the program
// left, wherever the program's own cursor stood (a prompt above a message
// and a hint, after a failed run), without an empty line before it. After
// the final message it starts where the message's line end left the
// cursor, which may be a row further down (a message that ended in column
// 80); a cursor above the lowest text keeps the prompt below that text.
TEST_F(TerminalRendererTest, HandBackPutsTheShellBelowEverythingTheScreenShows) {
    struct Text {
        int row, column;
        const char* text;
    };
    const std::string toColumn80(60, 'x');
    const struct {
        const char* name;
        std::vector<Text> texts;
        int row, column;  // the program's cursor
        PromptPlace place;
        int promptRow;
        int scrolls;
    } cases[] = {
        {"final message", {{12, 21, "converted"}}, 13, 1, PromptPlace::CursorRow, 13, 0},
        {"final message up to column 80", {{12, 21, toColumn80.c_str()}}, 14, 1, PromptPlace::CursorRow, 14, 0},
        {"final message on two rows", {{12, 21, "converted"}, {13, 1, "!!!"}}, 14, 1, PromptPlace::CursorRow, 14, 0},
        {"a cursor above the text", {{12, 21, "converted"}}, 10, 1, PromptPlace::CursorRow, 13, 0},
        {"a cursor below the text, another end", {{12, 21, "converted"}}, 14, 1, PromptPlace::BelowTheScreen, 13, 0},
        {"at a prompt", {{5, 5, "title"}, {10, 5, "name > part"}}, 10, 16, PromptPlace::BelowTheScreen, 11, 0},
        {"message below the prompt",
         {{10, 5, "name > "}, {15, 20, "not found"}},
         10,
         12,
         PromptPlace::BelowTheScreen,
         16,
         0},
        {"hint below the message",
         {{10, 5, "name > "}, {15, 20, "error"}, {16, 30, "hint"}},
         10,
         12,
         PromptPlace::BelowTheScreen,
         17,
         0},
        {"the last row", {{25, 1, "x"}}, 3, 30, PromptPlace::BelowTheScreen, 25, 1},
        {"the last row, on the cursor row", {{25, 1, "x"}}, 24, 1, PromptPlace::CursorRow, 25, 1},
        {"blank screen", {}, 7, 9, PromptPlace::BelowTheScreen, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel model;
        for (const Text& text : c.texts) model.put(text.row, text.column, text.text);
        RecordingOutput sent;
        TerminalRenderer own{sent, clock, size, cue};
        MiniTerminal terminal(25, 80);
        model.placeCursor(c.row, c.column);
        own.refreshSoon(model);
        own.handBack(c.place);
        terminal.feed(sent.bytes);
        EXPECT_EQ(terminal.cursorRow(), c.promptRow);
        EXPECT_EQ(terminal.cursorColumn(), 1);
        EXPECT_TRUE(terminal.cursorVisible());
        EXPECT_EQ(terminal.scrolls(), c.scrolls);
        EXPECT_TRUE(terminal.unexpected().empty()) << terminal.unexpected().front();
    }
}

TEST_F(TerminalRendererTest, TheCursorIsHiddenWhileTheProgramWorksAndShownForAKeyAndAtTheEnd) {
    MiniTerminal terminal(25, 80);
    // Each call feeds what was sent since the last one to the same terminal, so a frame that says
    // nothing about the cursor leaves it as it was.
    const auto cursorShown = [&] {
        terminal.feed(output.take());
        return terminal.cursorVisible();
    };
    write(5, 5, "title");
    renderer.refreshSoon(screen);
    EXPECT_FALSE(cursorShown()) << "first frame of the work";

    screen.placeCursor(10, 50);
    renderer.refresh(screen);
    EXPECT_TRUE(cursorShown()) << "a key is awaited";
    EXPECT_EQ(terminal.cursorRow(), 10);
    EXPECT_EQ(terminal.cursorColumn(), 50);

    screen.placeCursor(11, 1);
    // The clock has not moved since the frame before: hiding the cursor does not wait for the
    // interval.
    renderer.refreshSoon(screen);
    EXPECT_FALSE(cursorShown()) << "the reply has come: the work starts, though no cell changed";

    for (int percent = 0; percent <= 100; percent += 5) {
        write(15, 21, std::to_string(percent));
        // A full interval per step, so that no progress frame is held back.
        clock.time += TerminalRenderer::updateInterval;
        renderer.refreshSoon(screen);
        ASSERT_FALSE(cursorShown()) << "progress at " << percent;
    }

    renderer.refresh(screen);
    renderer.handBack();
    EXPECT_TRUE(cursorShown()) << "the end";
}

TEST_F(TerminalRendererTest, TheFirstFrameScrollsWhatTheTerminalShowedIntoItsScrollback) {
    const struct { TerminalSize size; } cases[] = {{{25, 80}}, {{30, 100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.rows << "x" << c.size.columns);
        SettableSize terminalSize;
        terminalSize.current = c.size;
        RecordingOutput sent;
        TerminalRenderer own{sent, clock, terminalSize, cue};
        own.keepTerminalHistory();
        MiniTerminal terminal(c.size.rows, c.size.columns);
        // The user's last screenful: every line tells its row.
        for (int row = 1; row <= c.size.rows; ++row) {
            terminal.feed("\x1b[" + std::to_string(row) + ";1Hshell line " + std::to_string(row));
        }
        ScreenModel model;
        model.put(1, 1, "first row");
        own.refresh(model);
        terminal.feed(sent.take());

        ASSERT_EQ(terminal.scrollback().size(), static_cast<std::size_t>(c.size.rows));
        for (int row = 1; row <= c.size.rows; ++row) {
            EXPECT_TRUE(terminal.scrollback()[static_cast<std::size_t>(row - 1)].starts_with(
                "shell line " + std::to_string(row) + " "));
        }
        EXPECT_TRUE(terminal.rowText(1).starts_with("first row"));
        EXPECT_TRUE(terminal.unexpected().empty()) << terminal.unexpected().front();

        // A whole repaint after a stop paints the screen where it stands,
        // over the shell's lines, and adds nothing to the scrollback.
        terminal.feed("\x1b[3;1H\r\n[1]+ Stopped\r\n$ fg");
        cue.asked = true;
        own.refresh(model);
        terminal.feed(sent.take());
        EXPECT_EQ(terminal.scrollback().size(), static_cast<std::size_t>(c.size.rows));
        EXPECT_TRUE(terminal.rowText(1).starts_with("first row"));
        EXPECT_FALSE(terminal.rowText(4).starts_with("[1]+")) << terminal.rowText(4);
    }
}

// The count draws nothing of its own: a resize or a continue during it (or
// between two redraws of the conversion) is repainted at the next step.
TEST_F(TerminalRendererTest, ARepaintAskedForDuringTheWorkIsSentAtTheNextStep) {
    fillWithPattern();
    renderer.refreshSoon(screen);
    output.take();
    renderer.sendHeldBack(screen);
    EXPECT_EQ(output.bytes, "") << "nothing held back, nothing asked for";

    cue.asked = true;
    size.current = {30, 100};
    renderer.sendHeldBack(screen);
    const std::string repaint = output.take();
    MiniTerminal resized(30, 100, "#");
    resized.feed(repaint);
    expectShowsScreen(resized, 25, 80);
    EXPECT_EQ(repaint.find("\x1b[?25h"), std::string::npos) << "the cursor stays hidden while the program works";
    EXPECT_FALSE(cue.asked);
}

TEST_F(TerminalRendererTest, ARedrawHeldBackByTheIntervalIsSentOnceTheIntervalHasPassed) {
    MiniTerminal terminal(25, 80);
    renderer.refreshSoon(screen);
    terminal.feed(output.take());

    write(15, 21, "held");
    clock.time += TerminalRenderer::updateInterval / 5;
    renderer.refreshSoon(screen);
    ASSERT_EQ(output.bytes, "") << "within the interval";

    // Between blocks the renderer is asked again and again; the clock steps
    // by a millisecond each time, no redraw comes.
    int calls = 0;
    // The limit ends the loop if no frame ever comes.
    while (output.bytes.empty() && calls < 1000) {
        clock.time += std::chrono::milliseconds(1);
        renderer.sendHeldBack(screen);
        ++calls;
    }
    terminal.feed(output.take());
    EXPECT_EQ(terminal.cell(15, 21).glyph, "h");
    EXPECT_FALSE(terminal.cursorVisible());
    // The time since the first frame: the fifth of an interval before the loop and a millisecond
    // for each call. It may pass the interval a little, because the clock is read only once in
    // callsPerClockRead calls.
    const auto sentAfter = TerminalRenderer::updateInterval / 5 + std::chrono::milliseconds(calls);
    EXPECT_GE(sentAfter, TerminalRenderer::updateInterval);
    EXPECT_LE(sentAfter,
              TerminalRenderer::updateInterval + std::chrono::milliseconds(TerminalRenderer::callsPerClockRead));

    // Nothing held back any more: the calls cost nothing and send nothing.
    clock.time += std::chrono::seconds(1);
    // The held frame is sent once; after it neither more time nor more calls bring another.
    for (int call = 0; call < 100; ++call) renderer.sendHeldBack(screen);
    EXPECT_EQ(output.bytes, "");
}

namespace {

// A terminal's answers to the renderer's requests for the cursor, in the
// order a terminal takes its bytes: what the renderer wrote before the
// request reaches the terminal first, then the terminal does whatever it
// does meanwhile (afterFrame, once), then it answers with its cursor's
// position, or not at all.
struct ScriptedCursorReport final : CursorReport {
    MiniTerminal* terminal = nullptr;
    RecordingOutput* output = nullptr;
    std::function<void()> afterFrame;
    bool answers = true;
    int asked = 0;
    std::optional<Answer> ask() override {
        ++asked;
        if (output != nullptr) terminal->feed(output->take());
        if (afterFrame) std::exchange(afterFrame, nullptr)();
        if (!answers) return std::nullopt;
        return Answer{terminal->cursorRow(), terminal->cursorColumn()};
    }
};

}  // namespace

// A terminal that is made higher pulls lines back from its scrollback above
// the screen, and one made lower drops the rows below the cursor and then
// pushes rows into the scrollback. The size the system tells may lag behind
// the terminal's own (tmux tells it late), and the terminal may change again
// between the repaint and the answer to the request for the cursor. Whatever
// the order, the repaint is found by the cursor it left, painted whole where
// the screen now stands, and the user's lines above it stay as they were:
// none painted over, none lost, no row of the screen copied into the
// scrollback. The frames after it land where the answer says.
TEST_F(TerminalRendererTest, AResizeRepaintsTheScreenWhereTheTerminalMovedIt) {
    struct Change {
        TerminalSize terminal;                     // the terminal's size when the repaint reaches it
        TerminalSize told;                         // the size the system tells the program
        std::optional<TerminalSize> beforeAnswer;  // the terminal's size by the time it answers
    };
    const struct {
        const char* name;
        std::vector<Change> changes;
        bool answered;
        int origin;  // the terminal row of the screen's first row in the end
    } cases[] = {
        {"a SIGWINCH without a change", {{{25, 80}, {25, 80}, {}}}, true, 1},
        {"higher", {{{30, 80}, {30, 80}, {}}}, true, 6},
        {"higher, told late", {{{30, 80}, {25, 80}, {}}}, true, 6},
        {"higher and wider", {{{30, 100}, {30, 100}, {}}}, true, 6},
        {"higher, then back", {{{30, 80}, {30, 80}, {}}, {{25, 80}, {25, 80}, {}}}, true, 1},
        {"higher, then back, told late", {{{30, 80}, {30, 80}, {}}, {{25, 80}, {30, 80}, {}}}, true, 1},
        {"much higher and wider, then back, told late", {{{40, 90}, {25, 80}, {}}, {{25, 80}, {40, 90}, {}}}, true, 1},
        {"higher, then back before the answer",
         {{{30, 80}, {30, 80}, TerminalSize{25, 80}}, {{25, 80}, {25, 80}, {}}},
         true,
         1},
        {"higher only after the repaint, before the answer", {{{25, 80}, {30, 80}, TerminalSize{30, 80}}}, true, 6},
        {"too small, then large enough", {{{10, 40}, {10, 40}, {}}, {{25, 80}, {25, 80}, {}}}, true, 1},
        {"a terminal that does not answer", {{{30, 80}, {30, 80}, {}}}, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel model;
        for (int row = 1; row <= ScreenModel::rows; ++row) {
            for (int column = 1; column <= ScreenModel::columns; ++column) {
                model.put(row, column, static_cast<std::uint8_t>('!' + (row * 7 + column) % 90));
            }
        }
        model.placeCursor(10, 50);
        MiniTerminal terminal(25, 80);
        for (int row = 1; row <= 25; ++row) {
            terminal.feed("\x1b[" + std::to_string(row) + ";1Huser line " + std::to_string(row));
        }
        RecordingOutput sent;
        SettableSize told;
        ScriptedCursorReport report;
        report.terminal = &terminal;
        report.output = &sent;
        report.answers = c.answered;
        TerminalRenderer own{sent, clock, told, cue};
        own.keepTerminalHistory();
        own.askCursorWith(report);
        own.refresh(model);
        terminal.feed(sent.take());

        for (const Change& change : c.changes) {
            terminal.resize(change.terminal.rows, change.terminal.columns);
            told.current = change.told;
            if (change.beforeAnswer) {
                report.afterFrame = [&terminal, size = *change.beforeAnswer] {
                    terminal.resize(size.rows, size.columns);
                };
            }
            cue.asked = true;
            own.refresh(model);
            terminal.feed(sent.take());
        }
        EXPECT_EQ(report.asked, static_cast<int>(c.changes.size()));
        EXPECT_TRUE(terminal.unexpected().empty()) << terminal.unexpected().front();
        // Above the screen, in the scrollback and on the terminal, the
        // user's lines, each once and in order.
        const auto expectUserLinesAbove = [&terminal](int origin) {
            std::vector<std::string> above = terminal.scrollback();
            for (int row = 1; row < origin; ++row) above.push_back(terminal.rowText(row));
            ASSERT_EQ(above.size(), 25U);
            for (int line = 1; line <= 25; ++line) {
                const std::string& text = above[static_cast<std::size_t>(line - 1)];
                const std::string expected = "user line " + std::to_string(line);
                EXPECT_TRUE(text.starts_with(expected) &&
                            text.find_first_not_of(' ', expected.size()) == std::string::npos)
                    << "line " << line << ": " << text;
            }
        };
        expectUserLinesAbove(c.origin);
        // A failed assertion ends the look at this case, not the table.
        [&] {
            for (int row = 1; row <= ScreenModel::rows; ++row) {
                for (int column = 1; column <= ScreenModel::columns; ++column) {
                    ASSERT_EQ(terminal.cell(c.origin + row - 1, column).glyph,
                              CodePage866::utf8[model.cell(row, column).character])
                        << "row " << row << " column " << column;
                }
            }
            for (int row = c.origin + ScreenModel::rows; row <= terminal.rows(); ++row) {
                EXPECT_EQ(terminal.rowText(row).find_first_not_of(' '), std::string::npos) << "row " << row;
            }
        }();
        EXPECT_EQ(terminal.cursorRow(), c.origin + 9);
        EXPECT_EQ(terminal.cursorColumn(), 50);

        // The frames that follow land on the screen, also while the terminal
        // has moved it again and not yet told the program.
        model.put(20, 1, "changed");
        own.refresh(model);
        terminal.feed(sent.take());
        EXPECT_TRUE(terminal.rowText(c.origin + 19).starts_with("changed")) << terminal.rowText(c.origin + 19);
        terminal.resize(terminal.rows() + 5, terminal.columns());
        const int origin = terminal.cursorRow() - 9;
        model.put(21, 1, "untold");
        own.refresh(model);
        terminal.feed(sent.take());
        EXPECT_TRUE(terminal.rowText(origin + 20).starts_with("untold")) << terminal.rowText(origin + 20);
        expectUserLinesAbove(origin);
        EXPECT_TRUE(terminal.unexpected().empty()) << terminal.unexpected().front();
        if (!c.answered) continue;
        // Told at last, and then the end: the shell's prompt below the screen.
        told.current = {terminal.rows(), terminal.columns()};
        cue.asked = true;
        own.refresh(model);
        own.handBack();
        terminal.feed(sent.take());
        EXPECT_EQ(terminal.cursorRow(), std::min(origin + ScreenModel::rows, terminal.rows()));
        EXPECT_EQ(terminal.cursorColumn(), 1);
    }
}

// The shell's prompt goes below the screen from the cursor, which the
// terminal moves with the screen, also when it has not told the program of
// a resize yet; after a write that was cut short (a signal that ends the
// program abandons a frame the terminal does not take) the cursor may stand
// anywhere, and the prompt's row goes by its number.
TEST_F(TerminalRendererTest, TheHandBackGoesFromTheCursorUnlessAWriteWasCutShort) {
    const struct {
        const char* name;
        bool cutShort;
        const char* meanwhile;  // what reached the terminal after the last whole frame
        int promptRow;
    } cases[] = {
        {"the screen moved down, untold", false, "", 18},
        {"a frame cut short", true, "\x1b[3;7Hab", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MiniTerminal terminal(25, 80);
        for (int row = 1; row <= 25; ++row) terminal.feed("\x1b[" + std::to_string(row) + ";1Huser line");
        RecordingOutput sent;
        ScriptedCursorReport report;
        report.terminal = &terminal;
        report.output = &sent;
        TerminalRenderer own{sent, clock, size, cue};
        own.keepTerminalHistory();
        own.askCursorWith(report);
        ScreenModel model;
        model.put(12, 21, "converted");
        model.placeCursor(13, 1);
        own.refresh(model);
        terminal.feed(sent.take());
        if (!c.cutShort) terminal.resize(30, 80);
        terminal.feed(c.meanwhile);
        sent.cutShort = c.cutShort;

        own.handBack();
        terminal.feed(sent.take());
        EXPECT_EQ(terminal.cursorRow(), c.promptRow);
        EXPECT_EQ(terminal.cursorColumn(), 1);
        EXPECT_TRUE(terminal.unexpected().empty()) << terminal.unexpected().front();
    }
}

// After a stop the shell had the terminal: its cursor says nothing of where
// the screen stands, and the screen is painted where it stood.
TEST_F(TerminalRendererTest, AContinueRepaintsWhereTheScreenStoodWithoutAskingTheTerminal) {
    struct ContinuedCue final : RepaintCue {
        bool asked = false;
        bool continued = false;
        bool takeRepaintRequest() override { return std::exchange(asked, false); }
        bool repaintPending() const override { return asked; }
        bool takeContinued() override { return std::exchange(continued, false); }
    } continuedCue;
    ScriptedCursorReport report;
    TerminalRenderer own{output, clock, size, continuedCue};
    own.askCursorWith(report);
    fillWithPattern();
    own.refresh(screen);
    MiniTerminal terminal(25, 80);
    terminal.feed(output.take());
    terminal.feed("\x1b[12;1H[1]+ Stopped\r\n$ fg\r\n");
    report.terminal = &terminal;

    continuedCue.asked = continuedCue.continued = true;
    own.refresh(screen);
    terminal.feed(output.take());
    EXPECT_EQ(report.asked, 0);
    expectShowsScreen(terminal, 25, 80);
}

}  // namespace
