#include <gtest/gtest.h>

#include <string>

#include "frontends/dialogue/Console.h"
#include "frontends/dialogue/ProgramEnd.h"
#include "support/RunErrorNumber.h"
#include "support/RunHarness.h"

namespace {

// The console with the screen, keyboard, break flag and disk of the harness.
class ConsoleTest : public testing::Test, protected RunHarness {
protected:
    ConsoleTest() { console.clearScreen(); }

    int endStatus(const std::function<void()>& action) {
        try {
            action();
        } catch (const ProgramEnd& end) {
            return end.status;
        }
        return -1;
    }
};

struct FitCase {
    int column;
    std::size_t length;
    std::pair<int, int> firstCell;  // where the text's first character lands
    std::pair<int, int> cursorAfter;
};

// The fit rule: a text that does not fit in the rest of the row starts on
// the next; a character written in column 80 moves the cursor to the next row.
const FitCase fitCases[] = {
    {76, 5, {3, 76}, {4, 1}}, {76, 6, {4, 1}, {4, 7}},   {1, 80, {3, 1}, {4, 1}},
    {1, 81, {4, 1}, {5, 2}},  {40, 0, {3, 40}, {3, 40}},
};

class FitRule : public ConsoleTest, public testing::WithParamInterface<FitCase> {};

TEST_P(FitRule, PlacesTheTextAndTheCursor) {
    const FitCase& c = GetParam();
    console.moveCursor(3, c.column);
    console.writeText(std::string(c.length, 'X'));
    if (c.length > 0) {
        EXPECT_EQ(screen.cell(c.firstCell.first, c.firstCell.second).character, 'X');
        const int before = c.firstCell.second - 1;
        if (before >= 1) {
            EXPECT_EQ(screen.cell(c.firstCell.first, before).character, ' ');
        }
    }
    EXPECT_EQ(cursor(), c.cursorAfter);
}

INSTANTIATE_TEST_SUITE_P(Console, FitRule, testing::ValuesIn(fitCases));

TEST_F(ConsoleTest, EndLineFromRow24ScrollsRows1To24AndKeepsRow25) {
    console.moveCursor(1, 1);
    console.writeText("first");
    console.moveCursor(2, 1);
    console.writeText("second");
    console.moveCursor(25, 1);
    console.writeText("status");
    console.moveCursor(24, 1);
    console.writeText("last");
    console.endLine();
    EXPECT_EQ(row(1, 1, 6), "second");
    EXPECT_EQ(row(23, 1, 4), "last");
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_EQ(row(25, 1, 6), "status");
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    console.moveCursor(25, 7);
    console.endLine();  // from row 25 too
    EXPECT_EQ(row(25, 1, 6), "status");
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

TEST_F(ConsoleTest, MoveCursorAcceptsTheScreenAndRefusesTheRest) {
    const struct {
        int row, column, number;
    } cases[] = {{1, 1, 0}, {25, 80, 0}, {0, 1, 5}, {26, 1, 5}, {1, 0, 5}, {1, 81, 5}, {-1, -1, 5}};
    for (const auto& c : cases) {
        console.moveCursor(7, 7);
        EXPECT_EQ(runErrorNumberOf([&] { console.moveCursor(c.row, c.column); }), c.number) << c.row << "," << c.column;
        if (c.number != 0) {
            EXPECT_EQ(cursor(), std::make_pair(7, 7));
        }
    }
}

TEST_F(ConsoleTest, WriteNumberWritesSignOrBlankDigitsAndABlank) {
    const struct {
        int value;
        std::string text;
    } cases[] = {{0, " 0 "}, {45, " 45 "}, {100, " 100 "}, {-334, "-334 "}, {-32768, "-32768 "}, {32767, " 32767 "}};
    for (const auto& c : cases) {
        console.moveCursor(5, 1);
        console.writeNumber(c.value);
        EXPECT_EQ(row(5, 1, static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(cursor(), std::make_pair(5, static_cast<int>(c.text.size()) + 1));
        console.moveCursor(5, 1);
        console.writeText(std::string(10, ' '));
    }
}

struct ReplyCase {
    const char* typed;
    const char* reply;
};

// The reply formed from the typed line.
const ReplyCase replyCases[] = {
    {"", ""},
    {"     ", ""},
    {"part.iso", "part.iso"},
    {"   part.iso  ", "part.iso  "},
    {"a,b", "a"},
    {",part.iso", ""},
    {"\"my part.iso\" rest", "my part.iso"},
    {"  \"a,b", "a,b"},
    {"\"\"", ""},
    {"x\"y\"", "x\"y\""},
};

class ReplyForming : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyForming, FormsTheReply) {
    EXPECT_EQ(Console::formReply(GetParam().typed), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(Console, ReplyForming, testing::ValuesIn(replyCases));

TEST_F(ConsoleTest, TypingEchoesAndEditingKeysEraseFromTheScreen) {
    const struct {
        const char* what;
        std::vector<Key> keys;
        std::string reply;
        std::string echoed;  // columns 50..59 of row 10 after Enter
    } cases[] = {
        {"plain", {Key::character('a'), Key::character('b')}, "ab", "ab        "},
        {"backspace", {Key::character('a'), Key::character('b'), Key::of(Key::Kind::Backspace)}, "a", "a         "},
        {"left arrow", {Key::character('a'), Key::of(Key::Kind::Left), Key::character('c')}, "c", "c         "},
        {"escape",
         {Key::character('a'), Key::character('b'), Key::of(Key::Kind::Escape), Key::character('d')},
         "d",
         "d         "},
        {"editing an empty reply",
         {Key::of(Key::Kind::Backspace), Key::of(Key::Kind::Escape), Key::character('e')},
         "e",
         "e         "},
        {"a wake-up without a key", {Key::of(Key::Kind::Interrupted), Key::character('f')}, "f", "f         "},
    };
    for (const auto& c : cases) {
        console.clearScreen();
        console.moveCursor(10, 50);
        for (const Key& key : c.keys) keyboard.press(key);
        keyboard.press(Key::Kind::Enter);
        EXPECT_EQ(console.readReply(), c.reply) << c.what;
        EXPECT_EQ(row(10, 50, 59), c.echoed) << c.what;
        EXPECT_EQ(cursor(), std::make_pair(11, 1)) << c.what;
    }
    EXPECT_EQ(display.bells, 0);
}

// A refused key rings the bell and changes nothing else. A line that lost a
// character so is not what the operator typed, so Enter is refused too until
// the line is erased back to where the first refused character came; a key
// that types nothing (a function key, Alt with a letter) leaves no gap.
TEST_F(ConsoleTest, RefusedKeysRingTheBellAndALineWithAGapIsNotTaken) {
    const Key refused = Key::of(Key::Kind::Refused);
    const Key typesNothing = Key::of(Key::Kind::Ignored);
    const Key backspace = Key::of(Key::Kind::Backspace);
    const auto ch = [](char c) { return Key::character(static_cast<std::uint8_t>(c)); };
    const struct {
        const char* what;
        std::vector<Key> keys;  // then Enter, and the keys run out
        const char* reply;      // nullptr: Enter is refused
        const char* echoed;     // columns 50..54 of row 10
        int bells;
    } cases[] = {
        {"keys refused before the name",
         {refused, Key::character(200), Key::character(3), ch('1')},
         nullptr,
         "1    ",
         4},
        {"a key refused after the name", {ch('a'), refused}, nullptr, "a    ", 2},
        {"a key refused inside the name", {ch('a'), refused, ch('b')}, nullptr, "ab   ", 2},
        {"erased short of the gap", {ch('a'), refused, ch('b'), ch('c'), backspace}, nullptr, "ab   ", 2},
        {"erased back to the gap", {ch('a'), refused, ch('b'), backspace}, "a", "a    ", 1},
        {"Esc erases the gap with the line", {refused, ch('x'), Key::of(Key::Kind::Escape), ch('y')}, "y", "y    ", 1},
        {"a new gap after an erased one", {refused, backspace, ch('a'), refused}, nullptr, "a    ", 3},
        {"a key that types nothing", {ch('a'), typesNothing, ch('b')}, "ab", "ab   ", 1},
    };
    for (const auto& c : cases) {
        console.clearScreen();
        console.moveCursor(10, 50);
        display.bells = 0;
        for (const Key& key : c.keys) keyboard.press(key);
        keyboard.press(Key::Kind::Enter);
        if (c.reply != nullptr) {
            EXPECT_EQ(console.readReply(), c.reply) << c.what;
        } else {
            EXPECT_EQ(endStatus([&] { console.readReply(); }), 1) << c.what;
        }
        EXPECT_EQ(row(10, 50, 54), c.echoed) << c.what;
        EXPECT_EQ(display.bells, c.bells) << c.what;
    }
}

// Each key past the 255th is refused: the line on the screen is not all
// that was typed until it is cut back below 255.
TEST_F(ConsoleTest, TheReplyHoldsAt255CharactersAndEchoWrapsWithoutTheFitRule) {
    console.moveCursor(10, 79);
    keyboard.type(std::string(300, 'k') + "\n");
    keyboard.press(Key::Kind::Backspace);
    keyboard.type("\n");
    const Text reply = console.readReply();
    EXPECT_EQ(display.bells, 45 + 1);
    EXPECT_EQ(reply, std::string(254, 'k'));
    EXPECT_EQ(row(10, 79, 80), "kk");
    EXPECT_EQ(row(11), std::string(80, 'k'));
    EXPECT_EQ(row(14, 1, 14), std::string(12, 'k') + "  ");
}

TEST_F(ConsoleTest, BackspaceFromColumn1ErasesColumn80OfTheRowAbove) {
    console.moveCursor(10, 79);
    keyboard.type("abc");
    keyboard.press(Key::Kind::Backspace);
    keyboard.press(Key::Kind::Backspace);
    keyboard.type("\n");
    EXPECT_EQ(console.readReply(), "a");
    EXPECT_EQ(row(10, 79, 80), "a ");
    EXPECT_EQ(row(11, 1, 1), " ");
}

TEST_F(ConsoleTest, TheDisplayIsBroughtUpToDateBeforeEveryKeyWait) {
    keyboard.type("ab\n");
    console.readReply();
    EXPECT_EQ(display.refreshes, keyboard.waits);
}

TEST_F(ConsoleTest, BreakIsActedOnAtTheNextWrite) {
    console.moveCursor(5, 1);
    breakFlag.set = true;
    breakFlag.status = 143;
    console.moveCursor(6, 1);  // moving the cursor does not look at the flag
    console.endLine();
    EXPECT_EQ(endStatus([&] { console.writeText("never"); }), 143);
    EXPECT_EQ(row(7, 1, 5), "     ");
    EXPECT_FALSE(breakFlag.set);
}

TEST_F(ConsoleTest, BreakAtAPromptEndsAtOnceAndDiscardsTypedKeys) {
    keyboard.type("abc\n");
    breakFlag.set = true;
    EXPECT_EQ(endStatus([&] { console.readReply(); }), 130);
    EXPECT_EQ(keyboard.remaining(), 0u);
    EXPECT_EQ(keyboard.discards, 1);
}

// Every way the console ends the program hands the terminal back before
// it throws, once, with the screen as it stands.
TEST_F(ConsoleTest, EndingTheProgramHandsTheTerminalBackOnce) {
    struct CountingHandBack final : HandBack {
        void handBack(ScreenModel& shown) override {
            ++handBacks;
            lastRow = shown.rowText(1, 1, 4);
        }
        int handBacks = 0;
        std::string lastRow;
    } handBack;
    console.connect(handBack);
    console.writeText("left");
    breakFlag.set = true;
    EXPECT_EQ(endStatus([&] { console.writeText("never"); }), 130);
    EXPECT_EQ(handBack.handBacks, 1);
    EXPECT_EQ(handBack.lastRow, "left");
    EXPECT_EQ(endStatus([&] { console.readReply(); }), 1);  // the end of the keys
    EXPECT_EQ(handBack.handBacks, 2);
}

// The checkpoints between counted lines and blocks pass a repaint the
// display asks for on at once (the count draws nothing of its own), and
// cost nothing more while it asks for none.
TEST_F(ConsoleTest, ACheckpointSendsARepaintTheDisplayWants) {
    struct RepaintingDisplay final : Display {
        void refresh(ScreenModel&) override {}
        void refreshSoon(ScreenModel&) override {}
        void ringBell() override {}
        bool repaintWanted() const override { return wanted; }
        void sendHeldBackIfDue(ScreenModel&) override { ++sends; }
        bool wanted = false;
        int sends = 0;
    } repainting;
    Console own(screen, keyboard, breakFlag, repainting);
    own.checkpoint();
    EXPECT_EQ(repainting.sends, 0);
    repainting.wanted = true;
    own.checkpoint();
    EXPECT_EQ(repainting.sends, 1);
}

TEST_F(ConsoleTest, TheEndOfKeyboardInputAtAPromptEndsWithStatus1) {
    keyboard.type("abc");
    EXPECT_EQ(endStatus([&] { console.readReply(); }), 1);
}

TEST_F(ConsoleTest, TheFatalReportIgnoresTheBreakFlagAndTheFitRule) {
    console.moveCursor(3, 70);
    console.writeText("xyz");
    breakFlag.set = true;
    console.writeFatalReport(5, 120);
    EXPECT_EQ(row(4, 1, 25), "Error 5  at pgm-ctr: 120 ");
}

}  // namespace
