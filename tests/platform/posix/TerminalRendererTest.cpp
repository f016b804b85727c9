#include "platform/posix/TerminalRenderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/MiniTerminal.h"
#include "platform/posix/RendererFakes.h"
#include "text/CodePage866.h"

namespace {

const std::string greyOnBlack = "0;37;40";

// The envelope of every frame that paints cells; `cursor` is its closing
// cursor position, e.g. "1;1".
std::string frameOf(const std::string& cells, const std::string& cursor) {
    return "\x1b[?25l\x1b[?7l" + cells + "\x1b[0m\x1b[?7h\x1b[" + cursor + "H\x1b[?25h";
}

class TerminalRendererTest : public ::testing::Test {
protected:
    void write(int row, int column, std::string_view text) {
        for (char c : text) screen.put(row, column++, static_cast<std::uint8_t>(c));
    }
    // Fills the screen with a pattern in which every cell differs from its neighbours.
    void fillWithPattern() {
        for (int row = 1; row <= ScreenModel::rows; ++row) {
            for (int column = 1; column <= ScreenModel::columns; ++column) {
                screen.put(row, column, static_cast<std::uint8_t>('!' + (row * 7 + column) % 90));
            }
        }
    }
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

    ScreenModel screen;
    RecordingOutput output;
    SettableClock clock;
    SettableSize size;
    SettableCue cue;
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
    EXPECT_EQ(output.writes, 1);
}

TEST_F(TerminalRendererTest, ChangedCellsAloneAreSentOneRunEach) {
    renderer.refresh(screen);
    output.take();

    write(3, 5, "ab");
    write(3, 20, "c");
    write(25, 80, "z");
    renderer.refresh(screen);

    EXPECT_EQ(output.bytes, frameOf("\x1b[3;5H\x1b[0;37;40mab\x1b[3;20Hc\x1b[25;80Hz", "1;1"));
}

// Up to four unchanged cells between two changes cost fewer bytes sent
// again than a cursor move over them; five are jumped over.
TEST_F(TerminalRendererTest, ShortUnchangedGapsAreSentAgainLongerOnesJumped) {
    renderer.refresh(screen);
    output.take();

    write(3, 5, "ab");
    write(3, 11, "c");
    write(3, 17, "d");
    renderer.refresh(screen);

    EXPECT_EQ(output.bytes, frameOf("\x1b[3;5H\x1b[0;37;40mab    c\x1b[3;17Hd", "1;1"));
}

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

    EXPECT_EQ(output.bytes, "\x1b[24;1H");
}

TEST_F(TerminalRendererTest, SmallTerminalGetsOnlyWhatFitsAndAClippedCursor) {
    size.current = {10, 40};
    fillWithPattern();
    screen.placeCursor(20, 60);
    MiniTerminal terminal(10, 40, "#");

    renderer.refresh(screen);
    terminal.feed(output.take());

    expectShowsScreen(terminal, 10, 40);
    EXPECT_EQ(terminal.cursorRow(), 10);
    EXPECT_EQ(terminal.cursorColumn(), 40);

    write(12, 1, "below");
    write(5, 41, "right");
    renderer.refresh(screen);
    EXPECT_EQ(output.bytes, "");
}

TEST_F(TerminalRendererTest, LargeTerminalShowsTheScreenTopLeftAndBlanksTheRest) {
    size.current = {30, 100};
    fillWithPattern();
    MiniTerminal terminal(30, 100, "#");

    renderer.refresh(screen);
    terminal.feed(output.bytes);

    expectShowsScreen(terminal, 25, 80);
    for (int row = 1; row <= 30; ++row) {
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
    size.current = {20, 60};
    MiniTerminal resized(20, 60, "#");
    renderer.refresh(screen);
    resized.feed(output.bytes);

    expectShowsScreen(resized, 20, 60);
    EXPECT_FALSE(cue.asked);
}

TEST_F(TerminalRendererTest, RefreshSoonSendsAtMostOneFramePerInterval) {
    renderer.refreshSoon(screen);
    EXPECT_EQ(output.writes, 1);

    write(1, 1, "a");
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

TEST_F(TerminalRendererTest, HandBackResetsTheTerminalAtTheCursor) {
    renderer.handBack();
    EXPECT_EQ(output.bytes, "");  // nothing painted, nothing to hand back

    screen.placeCursor(13, 1);
    renderer.refresh(screen);
    output.take();
    renderer.handBack();

    EXPECT_EQ(output.bytes, "\x1b[0m\x1b[?7h\x1b[13;1H\x1b[?25h");
}

}  // namespace
