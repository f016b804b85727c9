// Faults from outside the program, end to end: a full disk, a terminal that
// vanishes, an output pipe nobody reads any more, keyboard input that runs
// out. Whatever happens, the input stays as it was, the output holds only
// whole lines of the full conversion, and the program ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "e2e/ChildProcess.h"
#include "e2e/ConverterOnTerminal.h"
#include "e2e/LongConversion.h"
#include "e2e/ScreenTexts.h"
#include "e2e/TestDirectory.h"

using namespace ScreenTexts;

namespace {

constexpr std::chrono::milliseconds workPatience{60000};
const std::string flange = ConverterOnTerminal::fixture("flange.iso");

ChildOutcome runWithKeys(const TestDirectory& work, const std::string& keys, ChildRequest request = {}) {
    request.arguments = {CC300_PROGRAM};
    request.directory = work.path();
    request.input = keys;
    return ChildProcess::run(request);
}

}  // namespace

TEST(AFullDisk, ShowsTheGeneralMessageAndLeavesTheInputAsItWas) {
    ConverterOnTerminal converter;
    converter.copyFixture("flange.iso", "flange.iso");
    ASSERT_EQ(::symlink("/dev/full", (converter.work() / "flange.sim").c_str()), 0);
    ASSERT_TRUE(converter.answer("flange.iso", "n"));
    ASSERT_TRUE(converter.see("general message, exit hint and a new dialogue", [](const ScreenCapture& screen) {
        return screen.shows(messageRow, messageColumn, unknownError) &&
               screen.shows(exitHintRow, exitHintColumn, exitHint) && awaitsFileName(screen);
    }));
    EXPECT_EQ(converter.work().read("flange.iso"), flange);

    converter.terminal().press("C-c");
    EXPECT_TRUE(converter.endsWithStatus(130));
    EXPECT_TRUE(converter.terminalModesRestored());
}

namespace {

// The terminal closes in the middle of a conversion. From a shell, the
// shell passes the hang-up on and the program takes it as the break; where
// no hang-up reaches it, it finishes its work on a terminal that is gone.
struct VanishingTerminal {
    const char* name;
    ConverterOnTerminal::Start start;
    bool hangUpReachesTheProgram;
};

void PrintTo(const VanishingTerminal& value, std::ostream* out) {
    *out << value.name;
}

class AVanishedTerminal : public testing::TestWithParam<VanishingTerminal> {};

}  // namespace

TEST_P(AVanishedTerminal, EndsTheProgramWithWholeLinesWritten) {
    const VanishingTerminal& terminal = GetParam();
    const LongConversion conversion;
    ASSERT_TRUE(conversion.ready());
    ConverterOnTerminal converter(terminal.start);
    if (terminal.start == ConverterOnTerminal::Start::FromShell) {
        ASSERT_TRUE(converter.launchFromShell());
    }
    ASSERT_TRUE(conversion.startIn(converter, workPatience));

    converter.terminal().closePane();
    ASSERT_TRUE(converter.program().waitUntilGone(workPatience)) << "still running";
    const std::string output = converter.work().read(LongConversion::outputName);
    if (terminal.hangUpReachesTheProgram) {
        EXPECT_TRUE(conversion.isWholeLinePrefix(output));
        EXPECT_LT(output.size(), conversion.fullOutput().size()) << "the hang-up did not end the conversion";
    } else {
        EXPECT_TRUE(converter.endsWithStatus(0));
        EXPECT_TRUE(output == conversion.fullOutput()) << "the output differs from the full conversion";
    }
    EXPECT_TRUE(converter.work().read(LongConversion::inputName) == conversion.input()) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(Terminals, AVanishedTerminal,
                         testing::Values(VanishingTerminal{"UnderAShell", ConverterOnTerminal::Start::FromShell, true},
                                         VanishingTerminal{"WithoutAHangUp", ConverterOnTerminal::Start::Directly,
                                                           false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The terminal closes while the program waits for an answer and no
// SIGHUP reaches it: the end of its keys is the hang-up, never the plain
// end of the input, whichever the program sees first.
TEST(AVanishedTerminal, AtAPromptEndsTheProgramAsAHangUp) {
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "at the subprogram prompt" : "at the file-name prompt");
        ConverterOnTerminal converter;
        converter.copyFixture("flange.iso", "flange.iso");
        ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
        if (answered) {
            converter.terminal().type("flange.iso");
            converter.terminal().press("Enter");
            ASSERT_TRUE(converter.see("subprogram prompt", awaitsSubprogramAnswer));
        }
        converter.terminal().closePane();
        EXPECT_TRUE(converter.endsWithStatus(129));
        EXPECT_FALSE(converter.work().has("flange.sim"));
    }
}

namespace {

// With nobody reading the screen any more, the program goes on with its
// work; it must neither hang nor die half-way through a line.
struct LostScreen {
    const char* name;
    bool outputClosedAtStart;
    const char* readUntil;  // the reader leaves once it has seen this, if anything
};

void PrintTo(const LostScreen& value, std::ostream* out) {
    *out << value.name;
}

class ALostScreen : public testing::TestWithParam<LostScreen> {};

}  // namespace

TEST_P(ALostScreen, NeitherHangsTheProgramNorBreaksALine) {
    const LongConversion conversion;
    ASSERT_TRUE(conversion.ready());
    TestDirectory work;
    work.write(LongConversion::inputName, conversion.input());
    ChildRequest request;
    request.outputClosed = GetParam().outputClosedAtStart;
    request.closeOutputAfter = GetParam().readUntil;
    request.limit = std::chrono::milliseconds(100000);
    const ChildOutcome outcome = runWithKeys(work, LongConversion::keys, request);

    ASSERT_TRUE(outcome.ended) << "still running at the limit";
    const std::string output = work.read(LongConversion::outputName);
    if (outcome.status == 0)
        EXPECT_TRUE(output == conversion.fullOutput()) << "status 0 with an incomplete output";
    else
        EXPECT_TRUE(conversion.isWholeLinePrefix(output)) << "status " << outcome.status;
    EXPECT_TRUE(work.read(LongConversion::inputName) == conversion.input()) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(Screens, ALostScreen,
                         testing::Values(LostScreen{"ReaderGoneAtOnce", false, "\x1b["},
                                         LostScreen{"ReaderGoneDuringTheConversion", false, "░"},
                                         LostScreen{"StandardOutputClosed", true, ""}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

namespace {

// Keyboard input that ends while an answer is awaited ends the program with
// status 1, wherever the dialogue stands; never a loop of empty replies,
// which would keep writing prompts until the limit.
struct EndOfKeys {
    const char* name;
    const char* keys;
};

void PrintTo(const EndOfKeys& value, std::ostream* out) {
    *out << value.name;
}

class TheEndOfTheKeys : public testing::TestWithParam<EndOfKeys> {};

}  // namespace

TEST_P(TheEndOfTheKeys, EndsTheProgramWithStatusOne) {
    TestDirectory work;
    work.write("flange.iso", flange);
    ASSERT_EQ(::mkdir((work / "adir").c_str(), 0755), 0);
    ChildRequest request;
    request.limit = std::chrono::milliseconds(30000);
    request.outputLimit = 1u << 20;
    const ChildOutcome outcome = runWithKeys(work, GetParam().keys, request);

    ASSERT_TRUE(outcome.ended) << "still running after 30 s";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(outcome.outputOverflowed) << "more than a megabyte of screen output";
    EXPECT_EQ(work.read("flange.iso"), flange);
    EXPECT_FALSE(work.has("flange.sim"));
}

INSTANTIATE_TEST_SUITE_P(Dialogues, TheEndOfTheKeys,
                         testing::Values(EndOfKeys{"NoKeysAtAll", ""}, EndOfKeys{"NameWithoutEnter", "flange.iso"},
                                         EndOfKeys{"OnlyEmptyReplies", "\n\n   \n,flange.iso\n"},
                                         EndOfKeys{"AtTheSubprogramPrompt", "flange.iso\n"},
                                         EndOfKeys{"AfterARejectedAnswer", "flange.iso\nyes\n"},
                                         EndOfKeys{"AfterTheMissingFileRestart", "nofile.iso\nn\n"},
                                         EndOfKeys{"AfterAGeneralErrorRestart", "adir\nn\n"},
                                         EndOfKeys{"WithCarriageReturnsAsEnter", "nofile.iso\rn\r"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// With descriptor 0 closed at start, the first descriptor the program opens
// (the signal wake-up pipe) would be taken for the keyboard and read forever.
TEST(AClosedKeyboard, EndsTheProgramWithStatusOne) {
    TestDirectory work;
    ChildRequest request;
    request.inputClosed = true;
    request.limit = std::chrono::milliseconds(30000);
    request.outputLimit = 1u << 20;
    const ChildOutcome outcome = runWithKeys(work, "", request);
    ASSERT_TRUE(outcome.ended) << "still running after 30 s";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(outcome.outputOverflowed);
}
