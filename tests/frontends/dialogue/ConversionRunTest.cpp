#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/CodePage866.h"
#include "core/RunError.h"
#include "io/PathName.h"
#include "support/OutputNameCases.h"
#include "support/RunHarness.h"

namespace {

const std::string titleFrame(63, '=');
constexpr std::string_view inputWords = "Введи Имя ввод-файла (*.*) > "_cp866;
const std::string inputPrompt(std::string(16, ' ') + std::string(inputWords));
constexpr std::string_view modeWords = "Будет подпрограммой ? (Y/N) > "_cp866;
const std::string modePrompt(std::string(16, ' ') + std::string(modeWords));
constexpr std::string_view missingFileWords = " Файл не найден..."_cp866;
const std::string missingFile(missingFileWords);
const std::string generalError(" Unknown error...");
constexpr std::string_view exitHintWords = " Нажми CTRL-BREAK для выхода. "_cp866;
const std::string exitHint(exitHintWords);
constexpr std::string_view finalTextWords = "  Файл транслирован в -> "_cp866;
const std::string finalText(finalTextWords);

// A block handler that copies every block, so that the run's output shows
// which blocks reached it; a block "FAIL n" raises RunError n.
class CopyingBlocks : public BlockHandler {
public:
    explicit CopyingBlocks(LineWriter& output) : output_(output) {}
    BlockRule handleBlock(std::string_view block, RunState&) override {
        if (block.starts_with("FAIL ")) raiseRunError(std::stoi(std::string(block.substr(5))));
        output_.writeLine(block);
        return BlockRule::Copied;
    }

private:
    LineWriter& output_;
};

class ConversionRunTest : public testing::Test {
protected:
    RunHarness h;
};

TEST_F(ConversionRunTest, ASuccessfulRunShowsTheFinalMessageAndEndsWith0) {
    h.disk.addFile("part.iso", "N10\r\nN20\r\n");
    CopyingBlocks blocks(h.run.output());
    h.run.connect(blocks);
    h.keyboard.type("part.iso\nn\n");
    EXPECT_EQ(h.run.execute(), 0);
    EXPECT_EQ(h.disk.content("part.sim"), "N10\r\nN20\r\n");
    EXPECT_EQ(h.row(12), std::string(20, ' ') + finalText + "part.sim !!!" + std::string(80 - 20 - 25 - 12, ' '));
    for (int r : {1, 5, 10, 11, 15, 25}) EXPECT_EQ(h.row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(h.cursor(), std::make_pair(13, 1));
    EXPECT_EQ(h.disk.openHandles(), 0);
    EXPECT_EQ(h.run.state().subprogramMode, "N");
    EXPECT_EQ(h.run.state().linesRead, 2u);
}

TEST_F(ConversionRunTest, TheDialogueScreenHasTheTitleBoxAndBothPrompts) {
    h.disk.addFile("p.iso", "");
    h.keyboard.type("p.iso\n");  // the input ends at the second prompt
    EXPECT_EQ(h.run.execute(), 1);
    EXPECT_EQ(h.row(5, 5, 67), titleFrame);
    constexpr std::string_view title = "|      Конвертер ISO-файла из Bosh CC-300 в Siemens-850       |"_cp866;
    EXPECT_EQ(h.row(6, 5, 67), title);
    EXPECT_EQ(h.row(7, 5, 67), "|" + std::string(61, ' ') + "|");
    EXPECT_EQ(h.row(8, 5, 67), titleFrame);
    EXPECT_EQ(h.row(10, 5, 55), inputPrompt + "p.iso ");
    EXPECT_EQ(h.row(11, 5, 50), modePrompt);
    EXPECT_EQ(h.cursor(), std::make_pair(11, 51));
    EXPECT_FALSE(h.disk.exists("p.sim"));
}

TEST_F(ConversionRunTest, EmptyFileNameRepliesAskAgainAtRow10) {
    h.disk.addFile("p.iso", "");
    h.keyboard.type("\n   \n,p.iso\np.iso\nN\n");
    EXPECT_EQ(h.run.execute(), 0);
    EXPECT_EQ(h.run.state().inputName, "p.iso");
    EXPECT_TRUE(h.disk.exists("p.sim"));
}

TEST_F(ConversionRunTest, OnlyYAndNInEitherCaseAnswerTheSubprogramQuestion) {
    const struct {
        const char* answers;
        const char* mode;
    } cases[] = {{"y\n", "Y"}, {"n\n", "N"}, {"yes\nY\n", "Y"}, {"\ny \nx\nN\n", "N"}, {"\"y\"\n", "Y"}};
    for (const auto& c : cases) {
        RunHarness run;
        run.disk.addFile("p.iso", "");
        run.keyboard.type(std::string("p.iso\n") + c.answers);
        EXPECT_EQ(run.run.execute(), 0) << c.answers;
        EXPECT_EQ(run.run.state().subprogramMode, c.mode) << c.answers;
    }
}

TEST_F(ConversionRunTest, ARejectedAnswerIsWrittenOverWithoutBlankingTheRow) {
    h.disk.addFile("p.iso", "");
    h.keyboard.type("p.iso\nyesyes\n");
    EXPECT_EQ(h.run.execute(), 1);  // the input ends at the repeated prompt
    EXPECT_EQ(h.row(11, 5, 56), modePrompt + "yesyes");
    EXPECT_EQ(h.cursor(), std::make_pair(11, 51));
}

TEST_F(ConversionRunTest, AMissingInputShowsItsMessageAndStartsAgain) {
    h.disk.addFile("good.iso", "N1\r\n");
    h.keyboard.type("none.iso\ny\ngood.iso\nn\n");
    CopyingBlocks blocks(h.run.output());
    h.run.connect(blocks);
    EXPECT_EQ(h.run.execute(), 0);
    EXPECT_FALSE(h.disk.exists("none.sim"));
    EXPECT_EQ(h.disk.content("good.sim"), "N1\r\n");
}

TEST_F(ConversionRunTest, MessagesAfterErrorsAndWhatStaysOnTheScreen) {
    const struct {
        const char* what;
        const char* input;
        const char* content;
        std::string row15;
        std::string row16;
    } cases[] = {
        {"missing file", "none.iso", nullptr, missingFile, std::string(30, ' ')},
        {"missing directory", "nodir/p.iso", nullptr, generalError, exitHint},
        {"directory as input", "parts", nullptr, generalError, exitHint},
        {"input as its own output", "p.sim", "N1\r\n", generalError, exitHint},
        {"error raised while converting", "bad.iso", "N1\r\nFAIL 5\r\nN3\r\n", generalError, exitHint},
    };
    for (const auto& c : cases) {
        RunHarness run;
        CopyingBlocks blocks(run.run.output());
        run.run.connect(blocks);
        run.disk.addDirectory("parts");
        if (c.content != nullptr) run.disk.addFile(c.input, c.content);
        run.keyboard.type(std::string(c.input) + "\nn\n");
        EXPECT_EQ(run.run.execute(), 1) << c.what;  // then the keyboard input ends
        EXPECT_EQ(run.row(15, 20, 19 + static_cast<int>(c.row15.size())), c.row15) << c.what;
        EXPECT_EQ(run.row(16, 30, 59), c.row16) << c.what;
        // The dialogue started again over the old screen.
        EXPECT_EQ(run.row(5, 5, 67), titleFrame) << c.what;
        EXPECT_EQ(run.cursor(), std::make_pair(10, 50)) << c.what;
        EXPECT_EQ(run.disk.openHandles(), 0) << c.what;
        EXPECT_EQ(run.run.state().inputName, "") << c.what;
        EXPECT_EQ(run.run.state().linesRead, 0u) << c.what;
    }
}

TEST_F(ConversionRunTest, TheInputIsNeverEmptiedByItsOwnOutput) {
    h.disk.addFile("part.sim", "N10\r\n");
    h.keyboard.type("part.sim\nn\n");
    h.run.execute();
    EXPECT_EQ(h.disk.content("part.sim"), "N10\r\n");
}

TEST_F(ConversionRunTest, AFailedConversionKeepsTheLinesWrittenBefore) {
    h.disk.addFile("bad.iso", "N1\r\nN2\r\nFAIL 61\r\nN4\r\n");
    CopyingBlocks blocks(h.run.output());
    h.run.connect(blocks);
    h.keyboard.type("bad.iso\nn\n");
    h.run.execute();
    EXPECT_EQ(h.disk.content("bad.sim"), "N1\r\nN2\r\n");
}

// A count that fills row 15 before it fails, as a progress line would.
class RowFillingCount : public ProgressDisplay {
public:
    explicit RowFillingCount(Console& console) : console_(console) {}
    void countLines(RunState&) override {
        console_.moveCursor(15, 1);
        console_.writeText(std::string(80, '#'));
        raiseRunError(53);
    }
    void updateProgress(const RunState&) override {}

private:
    Console& console_;
};

TEST_F(ConversionRunTest, TheMessageRowIsBlankedFromColumn12To71) {
    RowFillingCount count(h.console);
    h.run.connect(count);
    h.keyboard.type("p.iso\nn\n");
    h.run.execute();
    EXPECT_EQ(h.row(15, 1, 11), std::string(11, '#'));
    EXPECT_EQ(h.row(15, 12, 19), std::string(8, ' '));
    EXPECT_EQ(h.row(15, 38, 71), std::string(34, ' '));
    EXPECT_EQ(h.row(15, 72, 80), std::string(9, '#'));
}

// Progress that writes a text per block, so that a break is acted on there.
class WritingProgress : public ProgressDisplay {
public:
    WritingProgress(Console& console, FakeBreakFlag& flag) : console_(console), flag_(flag) {}
    void countLines(RunState& state) override { state.lineTotal = 3; }
    void updateProgress(const RunState& state) override {
        if (state.linesRead == 2) flag_.set = true;
        console_.moveCursor(15, 21);
        console_.writeText("progress");
    }

private:
    Console& console_;
    FakeBreakFlag& flag_;
};

TEST_F(ConversionRunTest, BreakDuringTheConversionEndsBeforeTheNextBlockWithTheLinesSoFar) {
    h.disk.addFile("p.iso", "N1\r\nN2\r\nN3\r\n");
    CopyingBlocks blocks(h.run.output());
    WritingProgress progress(h.console, h.breakFlag);
    h.run.connect(blocks);
    h.run.connect(progress);
    h.keyboard.type("p.iso\nn\n");
    EXPECT_EQ(h.run.execute(), 130);
    EXPECT_EQ(h.disk.content("p.sim"), "N1\r\n");
    EXPECT_EQ(h.disk.openHandles(), 0);
    EXPECT_EQ(h.row(12, 21, 45), std::string(25, ' '));  // no final message
    EXPECT_EQ(h.run.promptPlace(), PromptPlace::BelowTheScreen);
}

// Each of the three texts of the final message follows the fit rule by
// itself, a text that ends in column 80 moves the cursor on at once, and
// the closing line end moves it once more: the shell's prompt then starts
// on the cursor's row, below the message however its texts fell.
TEST_F(ConversionRunTest, FinalMessageWithLongNamesFollowsTheFitRuleAndLeavesThePromptBelowIt) {
    const struct {
        std::size_t nameLength;  // of the output name, ".sim" included
        int nameRow, nameColumn;
        int markRow, markColumn;
        int promptRow;
    } cases[] = {
        {30, 12, 46, 12, 76, 13},                            // the whole message on row 12, up to column 79
        {31, 12, 46, 12, 77, 14},                            // " !!!" ends in column 80
        {32, 12, 46, 13, 1, 14},                             // " !!!" does not fit after the name
        {34, 12, 46, 13, 1, 14},  {35, 12, 46, 13, 1, 14},   // the name ends in column 80
        {36, 13, 1, 13, 37, 14},                             // the name does not fit on row 12
        {76, 13, 1, 13, 77, 15},                             // name and " !!!" fill row 13
        {77, 13, 1, 14, 1, 15},   {100, 13, 1, 14, 21, 15},  // the name itself runs on into row 14
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("output name of " + std::to_string(c.nameLength) + " characters");
        RunHarness run;
        const std::string stem(c.nameLength - 4, 's');
        run.disk.addFile(stem + ".iso", "");
        run.keyboard.type(stem + ".iso\nn\n");
        EXPECT_EQ(run.run.execute(), 0);
        EXPECT_EQ(run.row(12, 21, 45), finalText);
        EXPECT_EQ(run.row(c.nameRow, c.nameColumn, c.nameColumn + 3), "ssss");
        EXPECT_EQ(run.row(c.markRow, c.markColumn, c.markColumn + 3), " !!!");
        EXPECT_EQ(run.cursor(), std::make_pair(c.promptRow, 1));
        EXPECT_EQ(run.run.promptPlace(), PromptPlace::CursorRow);
    }
}

// The run writes the output the naming rule gives for the name as typed,
// and names it so in the final message; no other file is made.
TEST(MakeOutputName, TheRunWritesTheOutputNamedByTheLastComponentOfTheName) {
    for (const OutputNameCase& c : outputNameCases) {
        if (c.style != PathName::native || PathName::split(c.input).last.empty()) continue;
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ConversionRun::makeOutputName(c.input), c.output);
        RunHarness run;
        const std::string directory = PathName::directoryOf(c.input, PathName::Style::Posix);
        if (directory != "." && directory != "/") run.disk.addDirectory(directory);
        run.disk.addFile(c.input, "N1 G0\r\n");
        run.keyboard.type(std::string(c.input) + "\nn\n");
        EXPECT_EQ(run.run.execute(), 0);
        const std::string shown = std::string(c.output) + " !!!";
        EXPECT_EQ(run.row(12, 46, 45 + static_cast<int>(shown.size())), shown);
        EXPECT_EQ(run.disk.names(), (std::set<std::string>{c.input, c.output}));
    }
}

}  // namespace
