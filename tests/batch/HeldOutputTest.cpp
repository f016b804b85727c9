// Two conversions of one output at the same time, on the real disk: the
// first holds the output for its whole conversion; the second, started in
// the middle of it, fails without touching anything, and the first ends
// with its whole program in the output.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "batch/BatchConversion.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/ConsoleFakes.h"
#include "support/TemporaryDirectory.h"
#include "support/WholeProgram.h"

namespace {

enum class Front { Dialogue, Batch };

struct TwoConversions {
    const char* name;
    Front first;
    Front second;
    bool outputExists;
};

void PrintTo(const TwoConversions& conversions, std::ostream* out) {
    *out << conversions.name;
}

constexpr int blockOfTheSecondStart = 5;
const std::string otherProgram = "%\r\nN1 G0 X1 Z1\r\nN2 G1 X2 Z2 F0.1\r\nM30\r\n";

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
    if (front == Front::Dialogue) {
        BasicWholeProgram<PosixFileSystem> program;
        program.keyboard.type(input + "\nn\n");
        program.run.execute();
        outcome.shown = program.row(15, 20, 36);
        outcome.failed = program.row(12).find(" !!!") == std::string::npos;
    } else {
        PosixFileSystem disk;
        FakeBreakFlag breaks;
        BatchConversion batch(disk, ProgramKind::Main, breaks);
        const BatchConversion::Outcome result = batch.convertFile(input, output);
        outcome.failed = !result.converted();
        outcome.shown = result.words;
    }
    outcome.outputThen = TemporaryDirectory::read(output);
}

class TwoConversionsOfOneOutput : public testing::TestWithParam<TwoConversions> {};

}  // namespace

TEST_P(TwoConversionsOfOneOutput, LetTheFirstConvertWholeAndFailTheSecondWithoutATrace) {
    const TwoConversions& conversions = GetParam();
    TemporaryDirectory work;
    const std::string input = work.write("part.iso", programFixture("flange.iso"));
    const std::string otherInput = work.write("part.old.iso", otherProgram);
    const std::string output = work / "part.sim";
    if (conversions.outputExists) work.write("part.sim", "N1 an older program\r\n");

    SecondOutcome second;
    auto startSecond = [&]() { runSecond(conversions.second, otherInput, output, second); };
    bool firstConverted = false;
    if (conversions.first == Front::Dialogue) {
        BasicWholeProgram<PosixFileSystem> program;
        InterruptingHandler handler(program.translation, startSecond);
        program.run.connect(handler);
        program.keyboard.type(input + "\nn\n");
        firstConverted = program.run.execute() == 0;
    } else {
        PosixFileSystem disk;
        InterruptingBreakFlag breaks(startSecond);
        BatchConversion batch(disk, ProgramKind::Main, breaks);
        firstConverted = batch.convertFile(input, output).converted();
    }

    ASSERT_TRUE(second.ran);
    EXPECT_TRUE(firstConverted);
    EXPECT_TRUE(second.failed);
    if (conversions.second == Front::Dialogue) {
        EXPECT_EQ(second.shown, " Unknown error...");
    } else {
        EXPECT_EQ(second.shown, "cannot create " + output + ": in use by another conversion");
    }
    // The first's output as it stood was not emptied or written by the second.
    EXPECT_EQ(second.outputThen.find("X1 Z1"), std::string::npos);
    EXPECT_EQ(work.read(output), programFixture("flange.main.sim"));
    EXPECT_EQ(work.read(input), programFixture("flange.iso"));
    EXPECT_EQ(work.read(otherInput), otherProgram);
    EXPECT_EQ(work.files(), (std::vector<std::string>{"part.iso", "part.old.iso", "part.sim"}));
}

INSTANTIATE_TEST_SUITE_P(
    HeldOutputs, TwoConversionsOfOneOutput,
    testing::Values(TwoConversions{"DialogueThenDialogue", Front::Dialogue, Front::Dialogue, true},
                    TwoConversions{"DialogueThenBatch", Front::Dialogue, Front::Batch, true},
                    TwoConversions{"BatchThenDialogue", Front::Batch, Front::Dialogue, true},
                    TwoConversions{"BatchThenBatch", Front::Batch, Front::Batch, true},
                    TwoConversions{"DialogueThenBatchOnANewOutput", Front::Dialogue, Front::Batch, false},
                    TwoConversions{"BatchThenDialogueOnANewOutput", Front::Batch, Front::Dialogue, false},
                    TwoConversions{"BatchThenBatchOnANewOutput", Front::Batch, Front::Batch, false}),
    [](const testing::TestParamInfo<TwoConversions>& held) { return std::string(held.param.name); });
