// The program in a session of its own on the user's terminal (`setsid -w
// cc300to850`): the terminal is not its controlling terminal, so that the
// interrupt key raises no SIGINT and reaches the program as a byte. It
// still breaks the program at a prompt, in the count and in the
// conversion, and the program then ends by SIGINT with the terminal's
// modes as they were.
#include <gtest/gtest.h>

#include <string>

#include "e2e/ConverterOnTerminal.h"
#include "e2e/LongConversion.h"
#include "e2e/ScreenTexts.h"

using namespace ScreenTexts;

namespace {

constexpr std::chrono::milliseconds workPatience{60000};

// Enough lines for a count of about a second.
std::string manyShortLines() {
    std::string program;
    const std::string line = "N1\r\n";
    program.reserve(line.size() * 12000000);
    for (int count = 0; count < 12000000; ++count) program += line;
    return program;
}

}  // namespace

TEST(InASessionOfItsOwn, CtrlCAtAPromptEndsTheProgram) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::InASessionOfItsOwn);
    ASSERT_TRUE(converter.see("file-name prompt", awaitsFileName));
    converter.terminal().type("half");
    converter.terminal().press("C-c");
    ASSERT_TRUE(converter.endsWithStatus(130));
    EXPECT_TRUE(converter.terminalModesRestored());
}

TEST(InASessionOfItsOwn, CtrlCBreaksTheCountBeforeTheOutputIsCreated) {
    ConverterOnTerminal converter(ConverterOnTerminal::Start::InASessionOfItsOwn);
    converter.work().write("many.iso", manyShortLines());
    ASSERT_TRUE(converter.answer("many.iso", "n"));
    converter.terminal().press("C-c");
    ASSERT_TRUE(converter.endsWithStatus(130, workPatience));
    EXPECT_TRUE(converter.terminalModesRestored());
    EXPECT_FALSE(converter.work().has("many.sim")) << "the count was over before the break";
}

TEST(InASessionOfItsOwn, CtrlCBreaksTheConversionWithWholeLinesWritten) {
    const LongConversion conversion;
    ASSERT_TRUE(conversion.ready());
    ConverterOnTerminal converter(ConverterOnTerminal::Start::InASessionOfItsOwn);
    ASSERT_TRUE(conversion.startIn(converter, workPatience));
    converter.terminal().press("C-c");
    ASSERT_TRUE(converter.endsWithStatus(130, workPatience));
    EXPECT_TRUE(converter.terminalModesRestored());
    const std::string output = converter.work().read(LongConversion::outputName);
    EXPECT_TRUE(conversion.isWholeLinePrefix(output));
    EXPECT_LT(output.size(), conversion.fullOutput().size()) << "the conversion was not interrupted";
}
