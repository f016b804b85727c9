/*
 * Runs DescriptorInput on a real pseudo-terminal, where cursor answers of the form ESC [ row ;
 * column R arrive mixed with typed keys. A test announces its requests with expectCursorAnswer(),
 * sends the bytes, and lets awaitCursorAnswer(), next() or readAhead() come upon the answer. It
 * then reads the remaining bytes to see that the keys are all there and in order.
 */
#include "platform/posix/DescriptorInput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/posix/RawPseudoTerminal.h"

namespace {

using Outcome = ByteSource::Outcome;
using namespace std::chrono_literals;

// A pseudo-terminal in raw mode: what the test writes on its controlling
// side is what the terminal sends, keys and answers alike.
class DescriptorInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pty.available()) GTEST_SKIP() << "no pseudo-terminals here";
        // Outside raw mode the terminal driver would hold the bytes back until a line end. A fatal
        // failure or a skip here keeps the test body from running.
        ASSERT_TRUE(pty.raw());
        controller = pty.controller;
        terminal = pty.terminal;
    }
    // The assertion leaves only this function when it fails; the calling test goes on.
    void send(const std::string& bytes) const { ASSERT_TRUE(pty.send(bytes)); }
    // The bytes the input gives until it has none for a while.
    std::string bytesLeft(DescriptorInput& input) const {
        std::string bytes;
        for (;;) {
            const ByteSource::Read got = input.next(50ms);
            // Anything but a byte ends the collection, an interruption as well as 50 ms of
            // silence.
            if (got.outcome != Outcome::Byte) return bytes;
            bytes += static_cast<char>(got.byte);
        }
    }

    RawPseudoTerminal pty;
    int controller = -1;  // its two sides
    int terminal = -1;
    const std::function<bool()> never = [] { return false; };
};

}  // namespace

TEST_F(DescriptorInputTest, TakesTheAnswerOutFromAmongTheKeys) {
    DescriptorInput input(terminal, -1);
    input.expectCursorAnswer();
    // The answer lies between the keys, so b and c must come out next to each other once it is
    // removed.
    send("ab\x1b[12;40Rc");
    const auto answer = input.awaitCursorAnswer(1s, never);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->row, 12);
    EXPECT_EQ(answer->column, 40);
    EXPECT_EQ(input.cursorAnswersAwaited(), 0);
    EXPECT_EQ(bytesLeft(input), "abc");
}

TEST_F(DescriptorInputTest, GivesTheLastAnswerOnceEveryRequestHasOne) {
    DescriptorInput input(terminal, -1);
    input.expectCursorAnswer();
    input.expectCursorAnswer();
    send("\x1b[1;1R");
    // The first answer is consumed although it does not satisfy the wait: only x is left over at
    // the end of the test.
    EXPECT_FALSE(input.awaitCursorAnswer(100ms, never).has_value()) << "one answer of two is not enough";
    send("x\x1b[5;7R");
    const auto answer = input.awaitCursorAnswer(1s, never);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->row, 5);
    EXPECT_EQ(answer->column, 7);
    EXPECT_EQ(bytesLeft(input), "x");
}

TEST_F(DescriptorInputTest, AnAnswerDuringAKeyWaitWakesItAndLeavesTheKeys) {
    DescriptorInput input(terminal, -1);
    input.expectCursorAnswer();
    send("\x1b[3;4Ry");
    // The wait reports Interrupted and not the y that came along with the answer; y stays for the
    // next call.
    EXPECT_EQ(input.next(1s).outcome, Outcome::Interrupted);
    EXPECT_EQ(input.cursorAnswersAwaited(), 0);
    EXPECT_EQ(bytesLeft(input), "y");
}

TEST_F(DescriptorInputTest, AKeyThatLooksLikeAnAnswerIsAKeyWhenNoneIsAwaited) {
    DescriptorInput input(terminal, -1);
    // Some terminals send these very bytes for Shift-F3, so only an outstanding request can make
    // them an answer.
    send("\x1b[1;2R");
    EXPECT_EQ(bytesLeft(input), "\x1b[1;2R");
}

TEST_F(DescriptorInputTest, AnAnswerCutShortOrMalformedIsNoAnswer) {
    DescriptorInput input(terminal, -1);
    input.expectCursorAnswer();
    // Three broken forms: no column, no row, and no final R. None of them lowers the count, and
    // once the request is forgotten they all come out as ordinary bytes.
    send("\x1b[12;R\x1b[;3R\x1b[7");
    EXPECT_FALSE(input.awaitCursorAnswer(100ms, never).has_value());
    EXPECT_EQ(input.cursorAnswersAwaited(), 1);
    input.forgetCursorAnswers();
    EXPECT_EQ(bytesLeft(input), "\x1b[12;R\x1b[;3R\x1b[7");
}

TEST_F(DescriptorInputTest, ReadingAheadTakesTheAnswerToo) {
    DescriptorInput input(terminal, -1);
    input.expectCursorAnswer();
    send("k\x1b[9;9R");
    // The bytes are there once the controlling side's write has returned.
    for (int look = 0; look < 100 && input.cursorAnswersAwaited() > 0; ++look) {
        input.readAhead();
        // A hundred looks 10 ms apart bound the wait to about a second.
        if (input.cursorAnswersAwaited() > 0) ::usleep(10000);
    }
    EXPECT_EQ(input.cursorAnswersAwaited(), 0);
    EXPECT_EQ(bytesLeft(input), "k");
}
