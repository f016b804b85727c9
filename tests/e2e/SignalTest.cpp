// Signals in the middle of a long conversion on a real terminal: the break
// key and its two stand-ins end the program at the next progress redraw
// with the channels closed, and nothing half-written is left behind.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "e2e/ConverterOnTerminal.h"
#include "e2e/LongConversion.h"
#include "e2e/ScreenTexts.h"

using namespace ScreenTexts;

namespace {

constexpr std::chrono::milliseconds workPatience{60000};

struct BreakSignal {
    const char* name;
    int number;
    bool fromTheKeyboard;  // the terminal's interrupt key rather than kill
};

void PrintTo(const BreakSignal& value, std::ostream* out) {
    *out << value.name;
}

class ASignalDuringTheConversion : public testing::TestWithParam<BreakSignal> {};

TEST_P(ASignalDuringTheConversion, EndsTheProgramWithWholeLinesWrittenAndTheTerminalAsBefore) {
    const BreakSignal& signal = GetParam();
    const LongConversion conversion;
    ASSERT_TRUE(conversion.ready());
    ConverterOnTerminal converter;
    ASSERT_TRUE(conversion.startIn(converter, workPatience));

    if (signal.fromTheKeyboard)
        converter.terminal().press("C-c");
    else
        ASSERT_TRUE(converter.program().sendSignal(signal.number));

    ASSERT_TRUE(converter.endsWithStatus(128 + signal.number, workPatience));
    EXPECT_TRUE(converter.terminalModesRestored());
    const std::string output = converter.work().read(LongConversion::outputName);
    EXPECT_TRUE(conversion.isWholeLinePrefix(output));
    EXPECT_LT(output.size(), conversion.fullOutput().size()) << "the conversion was not interrupted";
    EXPECT_TRUE(converter.work().read(LongConversion::inputName) == conversion.input()) << "the input was changed";
    // The program ends without a message: the progress line stays as it was.
    const ScreenCapture screen = converter.terminal().capture();
    EXPECT_TRUE(showsProgress(screen) && showsTitleBox(screen)) << screen.picture();
}

INSTANTIATE_TEST_SUITE_P(Signals, ASignalDuringTheConversion,
                         testing::Values(BreakSignal{"CtrlC", SIGINT, true}, BreakSignal{"Sigterm", SIGTERM, false},
                                         BreakSignal{"Sighup", SIGHUP, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
