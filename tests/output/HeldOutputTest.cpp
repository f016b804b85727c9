// Two conversions of one output at the same time, on the real disk. The
// one that holds the output converts whole; the other fails without
// touching anything. An old output, and any output of the dialogue, is held
// for the whole conversion, so the second, started in the middle of it,
// fails. Batch mode names a new output only when it is whole, and only if
// no file took the name meanwhile: a conversion (or any program) that made
// the name in the middle of it keeps it, and the batch conversion fails.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/BatchConversion.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/ConsoleFakes.h"
#include "support/ConvertedAsBatchRun.h"
#include "support/TemporaryDirectory.h"
#include "support/WholeProgram.h"

namespace {

// A writer is any other program that writes the output's name.
enum class Front { Dialogue, Batch, Writer };

struct TwoConversions {
    const char* name;
    Front first;
    Front second;
    bool outputExists;
    bool secondWins;
};

using NewFiles = PosixFileSystem::NewFiles;

void PrintTo(const TwoConversions& conversions, std::ostream* out) {
    *out << conversions.name;
}

constexpr int blockOfTheSecondStart = 5;
const std::string otherProgram = "%\r\nN1 G0 X1 Z1\r\nN2 G1 X2 Z2 F0.1\r\nM30\r\n";
const std::string writersFile = "N1 written by another program\r\n";

// A block handler that starts the second conversion when the first reaches
// a given block, then goes on with the first's own translation.
class InterruptingHandler final : public BlockHandler {
public:
    InterruptingHandler(BlockHandler& translation, std::function<void()> second)
        : translation_(translation), second_(std::move(second)) {}
    BlockRule handleBlock(std::string_view block, RunState& state) override {
        if (++blocks_ == blockOfTheSecondStart) second_();
        return translation_.handleBlock(block, state);
    }

private:
    BlockHandler& translation_;
    std::function<void()> second_;
    int blocks_ = 0;
};

// Batch mode looks at its break flag before every block: this one starts
// the second conversion when asked for the given time, and never breaks.
class InterruptingBreakFlag final : public BreakFlag {
public:
    explicit InterruptingBreakFlag(std::function<void()> second) : second_(std::move(second)) {}
    bool isSet() const override {
        if (++asked_ == blockOfTheSecondStart) second_();
        return false;
    }
    int exitStatus() const override { return 130; }
    void clear() override {}

private:
    std::function<void()> second_;
    mutable int asked_ = 0;
};

struct SecondOutcome {
    bool ran = false;
    bool failed = false;
    std::string shown;  // the general message's row, or batch mode's words
    std::string outputThen;
};

// The conversion of `input` into `output` as the front end makes it; the
// dialogue is given the input's name, and its output is the one it names.
void runSecond(Front front, const std::string& input, const std::string& output, SecondOutcome& outcome) {
    outcome.ran = true;
    if (front == Front::Writer) {
        std::ofstream(output, std::ios::binary) << writersFile;
    } else if (front == Front::Dialogue) {
        BasicWholeProgram<PosixFileSystem> program;
        program.keyboard.type(input + "\nn\n");
        program.run.execute();
        outcome.shown = program.row(15, 20, 36);
        outcome.failed = program.row(12).find(" !!!") == std::string::npos;
    } else {
        PosixFileSystem disk;
        FakeBreakFlag breaks;
        BatchConversion batch(disk, ProgramKind::Main, breaks);
        const BatchConversion::Outcome result = convertedAsBatchRun(batch, disk, input, output);
        outcome.failed = !result.converted();
        outcome.shown = result.words;
    }
    outcome.outputThen = TemporaryDirectory::read(output);
}

class TwoConversionsOfOneOutput : public testing::TestWithParam<TwoConversions> {};

}  // namespace

TEST_P(TwoConversionsOfOneOutput, LetTheOneThatHoldsItConvertWholeAndFailTheOtherWithoutATrace) {
    const TwoConversions& conversions = GetParam();
    // Each way batch mode has of writing a new output before it names it.
    for (const NewFiles newFiles :
         {NewFiles::Unnamed, NewFiles::RenamedWithoutReplacing, NewFiles::RenamedOverAHeldName}) {
        SCOPED_TRACE("new files " + std::to_string(static_cast<int>(newFiles)));
        TemporaryDirectory work;
        const std::string input = work.write("part.iso", programFixture("flange.iso"));
        const std::string otherInput = work.write("part.old.iso", otherProgram);
        const std::string output = work / "part.sim";
        if (conversions.outputExists) work.write("part.sim", "N1 an older program\r\n");

        SecondOutcome second;
        auto startSecond = [&]() { runSecond(conversions.second, otherInput, output, second); };
        bool firstConverted = false;
        std::string firstsWords;
        if (conversions.first == Front::Dialogue) {
            BasicWholeProgram<PosixFileSystem> program;
            InterruptingHandler handler(program.translation, startSecond);
            program.run.connect(handler);
            program.keyboard.type(input + "\nn\n");
            firstConverted = program.run.execute() == 0;
        } else {
            PosixFileSystem disk({}, newFiles);
            InterruptingBreakFlag breaks(startSecond);
            BatchConversion batch(disk, ProgramKind::Main, breaks);
            const BatchConversion::Outcome outcome = convertedAsBatchRun(batch, disk, input, output);
            firstConverted = outcome.converted();
            firstsWords = outcome.words;
        }

        ASSERT_TRUE(second.ran);
        EXPECT_EQ(work.read(input), programFixture("flange.iso"));
        EXPECT_EQ(work.read(otherInput), otherProgram);
        EXPECT_EQ(work.files(), (std::vector<std::string>{"part.iso", "part.old.iso", "part.sim"}));
        if (conversions.secondWins) {
            // The name the second made stays its own: the first, which
            // found it taken when it was whole, fails and changes nothing.
            EXPECT_FALSE(firstConverted);
            EXPECT_EQ(firstsWords, "cannot create " + output + ": in use by another conversion");
            EXPECT_FALSE(second.failed) << second.shown;
            EXPECT_EQ(work.read(output), second.outputThen);
            EXPECT_NE(second.outputThen, programFixture("flange.main.sim"));
            EXPECT_NE(second.outputThen.find(conversions.second == Front::Writer ? "another program" : "X2 Z2 F0.1"),
                      std::string::npos);
            continue;
        }
        EXPECT_TRUE(firstConverted) << firstsWords;
        EXPECT_TRUE(second.failed);
        if (conversions.second == Front::Dialogue) {
            EXPECT_EQ(second.shown, " Unknown error...");
        } else {
            EXPECT_EQ(second.shown, "cannot create " + output + ": in use by another conversion");
        }
        // The first's output as it stood was not emptied or written by the
        // second.
        EXPECT_EQ(second.outputThen.find("X1 Z1"), std::string::npos);
        EXPECT_EQ(work.read(output), programFixture("flange.main.sim"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    HeldOutputs, TwoConversionsOfOneOutput,
    testing::Values(TwoConversions{"DialogueThenDialogue", Front::Dialogue, Front::Dialogue, true, false},
                    TwoConversions{"DialogueThenBatch", Front::Dialogue, Front::Batch, true, false},
                    TwoConversions{"BatchThenDialogue", Front::Batch, Front::Dialogue, true, false},
                    TwoConversions{"BatchThenBatch", Front::Batch, Front::Batch, true, false},
                    TwoConversions{"DialogueThenBatchOnANewOutput", Front::Dialogue, Front::Batch, false, false},
                    TwoConversions{"BatchThenDialogueOnANewOutput", Front::Batch, Front::Dialogue, false, true},
                    TwoConversions{"BatchThenBatchOnANewOutput", Front::Batch, Front::Batch, false, true},
                    TwoConversions{"BatchThenAnotherProgramOnANewOutput", Front::Batch, Front::Writer, false, true}),
    [](const testing::TestParamInfo<TwoConversions>& held) { return std::string(held.param.name); });
