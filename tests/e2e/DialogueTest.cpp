// The dialogue on a real 80x25 terminal: what the operator sees at the
// start, after a missing file and at the end, and how Ctrl-C leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/ConverterOnTerminal.h"
#include "e2e/ScreenTexts.h"

using namespace ScreenTexts;

namespace {

constexpr std::chrono::milliseconds conversionPatience{30000};

// Every row as expected, row by row, so that a failure names the row.
void expectScreen(const ScreenCapture& screen, const std::vector<RowText>& texts) {
    const auto expected = screenOf(texts);
    for (int row = 1; row <= ScreenCapture::rows; ++row)
        EXPECT_EQ(screen.row(row), expected[static_cast<std::size_t>(row - 1)]) << "row " << row << "; the screen:\n"
                                                                                << screen.picture();
}

}  // namespace

TEST(Dialogue, StartsOnAClearedScreenWithTheTitleBoxAndTheCursorAfterTheFileNamePrompt) {
    ConverterOnTerminal converter;
    ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
    auto rows = titleBox();
    rows.push_back({fileNameRow, promptColumn, fileNamePrompt});
    expectScreen(converter.terminal().lastCapture(), rows);
}

TEST(Dialogue, AMissingFileIsReportedAfterBothAnswersAndTheDialogueStartsAgain) {
    ConverterOnTerminal converter;
    converter.copyFixture("flange.iso", "flange.iso");
    ASSERT_TRUE(converter.answer("nofile.iso", "n"));
    ASSERT_TRUE(converter.see("missing-file message", [](const ScreenCapture& screen) {
        return screen.shows(messageRow, messageColumn, missingFile) && awaitsFileName(screen);
    }));

    // The title box and the prompts are written over their old places, so
    // the earlier answers still stand behind them; no exit hint.
    auto rows = titleBox();
    rows.push_back({fileNameRow, promptColumn, fileNamePrompt + "nofile.iso"});
    rows.push_back({subprogramRow, promptColumn, subprogramPrompt + "n"});
    rows.push_back({messageRow, messageColumn, missingFile});
    expectScreen(converter.terminal().lastCapture(), rows);
    EXPECT_FALSE(converter.work().has("nofile.sim"));

    // The new run starts afresh and can finish.
    ASSERT_TRUE(converter.answer("flange.iso", "n"));
    EXPECT_TRUE(converter.see(
        "final message", [](const ScreenCapture& screen) { return showsFinalMessage(screen, "flange.sim"); },
        conversionPatience));
    EXPECT_TRUE(converter.endsWithStatus(0));
    EXPECT_EQ(converter.work().read("flange.sim"), ConverterOnTerminal::fixture("flange.main.sim"));
}

namespace {

struct Conversion {
    const char* name;
    const char* answer;
    const char* expectedOutput;
};

void PrintTo(const Conversion& value, std::ostream* out) {
    *out << value.name;
}

class ASuccessfulConversion : public testing::TestWithParam<Conversion> {};

}  // namespace

TEST_P(ASuccessfulConversion, EndsOnTheFinalMessageWithStatusZeroAndTheTerminalAsBefore) {
    ConverterOnTerminal converter;
    converter.copyFixture("flange.iso", "flange.iso");
    ASSERT_TRUE(converter.answer("flange.iso", GetParam().answer));
    ASSERT_TRUE(converter.endsWithStatus(0, conversionPatience));

    const ScreenCapture screen = converter.terminal().capture();
    expectScreen(screen, {{finalRow, finalColumn, finalMessage + "flange.sim !!!"}});
    EXPECT_EQ(screen.cursorRow(), 13);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_TRUE(converter.terminalModesRestored());
    EXPECT_EQ(converter.work().read("flange.sim"), ConverterOnTerminal::fixture(GetParam().expectedOutput));
    EXPECT_EQ(converter.work().read("flange.iso"), ConverterOnTerminal::fixture("flange.iso"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ASuccessfulConversion,
                         testing::Values(Conversion{"MainProgram", "n", "flange.main.sim"},
                                         Conversion{"SubprogramInCapitals", "Y", "flange.sub.sim"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The shell's prompt after the final message starts where the message's
// line end left the cursor: on row 13 while the whole message stands on
// row 12 before column 80, on row 14 once a text of it reaches column 80
// or goes on to row 13.
TEST(ALongOutputName, LeavesTheShellPromptOnTheRowAfterTheFinalMessagesLineEnd) {
    const struct {
        std::size_t nameLength;  // of the output name, ".sim" included
        int promptRow;
    } cases[] = {{30, 13}, {31, 14}, {35, 14}, {36, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE("output name of " + std::to_string(c.nameLength) + " characters");
        ConverterOnTerminal converter(ConverterOnTerminal::Start::FromShell);
        const std::string stem(c.nameLength - 4, 'p');
        converter.copyFixture("flange.iso", stem + ".iso");
        ASSERT_TRUE(converter.launchFromShell());
        ASSERT_TRUE(converter.answer(stem + ".iso", "n"));
        const auto promptOnItsRow = [&c](const ScreenCapture& screen) {
            return screen.row(c.promptRow).starts_with(ConverterOnTerminal::shellPrompt);
        };
        ASSERT_TRUE(converter.see("the shell's prompt on row " + std::to_string(c.promptRow), promptOnItsRow,
                                  conversionPatience));
        const ScreenCapture screen = converter.terminal().capture();
        // The message as the fit rule lays it out, untouched by the prompt.
        const std::string name = stem + ".sim";
        const bool nameOnRow12 = c.nameLength <= 35;
        const bool markOnRow12 = c.nameLength <= 31;
        EXPECT_TRUE(
            screen.shows(finalRow, finalColumn, finalMessage + (nameOnRow12 ? name : "") + (markOnRow12 ? " !!!" : "")))
            << screen.picture();
        if (c.promptRow > finalRow + 1) {
            const std::string row13 = (nameOnRow12 ? "" : name) + (markOnRow12 ? "" : " !!!");
            EXPECT_EQ(screen.row(finalRow + 1), ScreenCapture::padded(row13)) << screen.picture();
        }
        EXPECT_EQ(screen.cursorRow(), c.promptRow) << screen.picture();
        converter.terminal().type("echo status=$?");
        converter.terminal().press("Enter");
        EXPECT_TRUE(
            converter.see("exit status 0", [](const ScreenCapture& shown) { return shown.contains("status=0"); }));
    }
}

namespace {

// Ctrl-C at a prompt ends the program at once with status 130: the screen
// keeps what it shows, the terminal gets its modes back, and its cursor goes
// to the start of the row below the lowest row that shows anything, where
// the shell's prompt will begin.
struct PromptState {
    const char* name;
    const char* keys;  // typed before Ctrl-C; "\n" is Enter
    int cursorRow;
    int cursorColumn;
    RowText visible;  // what the screen shows at that moment, and keeps
    int shellRow;     // where the cursor is left for the shell
};

void PrintTo(const PromptState& value, std::ostream* out) {
    *out << value.name;
}

class CtrlCAtAPrompt : public testing::TestWithParam<PromptState> {};

}  // namespace

TEST_P(CtrlCAtAPrompt, EndsTheProgramWithStatus130AndLeavesScreenAndTerminalModesAsTheyWere) {
    const PromptState& state = GetParam();
    ConverterOnTerminal converter;
    converter.copyFixture("flange.iso", "flange.iso");
    ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
    converter.terminal().type(state.keys);
    const auto shows = [&state](const ScreenCapture& screen) {
        return screen.shows(state.visible.row, state.visible.column, state.visible.text) && showsTitleBox(screen);
    };
    const auto reached = [&state, &shows](const ScreenCapture& screen) {
        return screen.cursorRow() == state.cursorRow && screen.cursorColumn() == state.cursorColumn && shows(screen);
    };
    ASSERT_TRUE(converter.see("the prompt to break at", reached));

    converter.terminal().press("C-c");
    ASSERT_TRUE(converter.endsWithStatus(130));
    EXPECT_TRUE(converter.terminalModesRestored());
    const ScreenCapture after = converter.terminal().capture();
    EXPECT_TRUE(shows(after)) << after.picture();
    EXPECT_EQ(after.cursorRow(), state.shellRow) << after.picture();
    EXPECT_EQ(after.cursorColumn(), 1) << after.picture();
    EXPECT_FALSE(converter.work().has("flange.sim"));
    EXPECT_EQ(converter.work().read("flange.iso"), ConverterOnTerminal::fixture("flange.iso"));
}

INSTANTIATE_TEST_SUITE_P(Prompts, CtrlCAtAPrompt,
                         testing::Values(PromptState{"FileNameUntouched",
                                                     "",
                                                     fileNameRow,
                                                     fileNameColumn,
                                                     {fileNameRow, promptColumn, fileNamePrompt},
                                                     fileNameRow + 1},
                                         PromptState{"FileNameHalfTyped",
                                                     "flan",
                                                     fileNameRow,
                                                     fileNameColumn + 4,
                                                     {fileNameRow, promptColumn, fileNamePrompt + "flan"},
                                                     fileNameRow + 1},
                                         PromptState{"SubprogramAnswer",
                                                     "flange.iso\n",
                                                     subprogramRow,
                                                     subprogramColumn,
                                                     {subprogramRow, promptColumn, subprogramPrompt},
                                                     subprogramRow + 1},
                                         PromptState{"AfterAMissingFile",
                                                     "nofile.iso\nn\n",
                                                     fileNameRow,
                                                     fileNameColumn,
                                                     {messageRow, messageColumn, missingFile},
                                                     messageRow + 1}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

namespace {

// What the terminal sends in one go, and what the answer then shows.
struct QuickKeys {
    const char* name;
    const char* bytes;
    const char* shown;
};

void PrintTo(const QuickKeys& value, std::ostream* out) {
    *out << value.name;
}

class KeysSentTogether : public testing::TestWithParam<QuickKeys> {};

}  // namespace

// Alt with a letter (Esc typed quickly before it) neither takes back the
// answer nor types the letter; the keypad in application mode types its
// digits and signs; a mouse report that an earlier program left switched on
// types nothing, whatever its encoding.
TEST_P(KeysSentTogether, ReachTheAnswerAsTheKeysTheyAre) {
    ConverterOnTerminal converter;
    ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
    converter.terminal().type("ab");
    ASSERT_TRUE(converter.see(
        "typed name", [](const ScreenCapture& screen) { return screen.shows(fileNameRow, fileNameColumn, "ab"); }));
    converter.terminal().type(GetParam().bytes);
    converter.terminal().type("z");
    const std::string expected = std::string(GetParam().shown) + "z";
    EXPECT_TRUE(converter.see("the answer " + expected, [&expected](const ScreenCapture& screen) {
        return screen.textAt(fileNameRow, fileNameColumn, 30) == ScreenCapture::padded(expected, 30) &&
               screen.cursorColumn() == fileNameColumn + static_cast<int>(expected.size());
    }));
    converter.terminal().press("C-c");
    EXPECT_TRUE(converter.endsWithStatus(130));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysSentTogether,
                         testing::Values(QuickKeys{"AltWithALetter", "\x1bq", "ab"},
                                         QuickKeys{"ApplicationKeypad", "\x1bOq\x1bOn\x1bOk", "ab1.+"},
                                         QuickKeys{"X10MouseReport", "\x1b[M !!", "ab"},
                                         QuickKeys{"SgrMouseReport", "\x1b[<0;12;5M\x1b[<0;12;5m", "ab"},
                                         QuickKeys{"UrxvtMouseReport", "\x1b[32;12;5M", "ab"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A name whose Cyrillic letters the prompt refuses shows what is left of it,
// which may be the name of another file. The operator hears the bell for
// each refused key, and Enter is refused too: nothing is converted that was
// not typed, until the line is erased and typed again.
TEST(Dialogue, ANameWithRefusedKeysIsNotTakenForTheFileItsRestNames) {
    ConverterOnTerminal converter;
    converter.copyFixture("flange.iso", "1.iso");
    ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
    converter.terminal().type("деталь1.iso");
    converter.terminal().press("Enter");
    // Typed after the Enter: on the file-name row only if Enter was refused.
    converter.terminal().type("z");
    ASSERT_TRUE(converter.see("the refused line, still being typed", [](const ScreenCapture& screen) {
        return screen.textAt(fileNameRow, fileNameColumn, 30) == ScreenCapture::padded("1.isoz", 30) &&
               screen.textAt(subprogramRow, 1, 80) == ScreenCapture::padded("", 80);
    }));
    EXPECT_FALSE(converter.work().has("1.sim"));

    converter.terminal().press("Escape");
    ASSERT_TRUE(converter.see("the line erased", awaitsFileName));
    ASSERT_TRUE(converter.answer("1.iso", "n"));
    EXPECT_TRUE(converter.see(
        "final message", [](const ScreenCapture& screen) { return showsFinalMessage(screen, "1.sim"); },
        conversionPatience));
    EXPECT_TRUE(converter.endsWithStatus(0));
    EXPECT_EQ(converter.work().read("1.sim"), ConverterOnTerminal::fixture("flange.main.sim"));
}
