#include "platform/posix/TerminalKeyboard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/SignalWatch.h"
#include "support/posix/RawPseudoTerminal.h"

namespace {

using Kind = Key::Kind;

Key ch(char c) {
    return Key::character(static_cast<std::uint8_t>(c));
}
const Key enter = Key::of(Kind::Enter);
const Key interrupted = Key::of(Kind::Interrupted);
const Key end = Key::of(Kind::EndOfInput);

// A pipe, made before the keyboard that reads its read end.
struct Pipe {
    Pipe() {
        int ends[2];
        if (::pipe(ends) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
        }
    }
    int readEnd = -1;
    int writeEnd = -1;
};

// Standard input as a pipe, with the signal watch the program has.
class TerminalKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(readEnd, 0);
        devNull = ::open("/dev/null", O_WRONLY);
        watch.install(devNull);
    }
    void TearDown() override {
        ::close(readEnd);
        closeInput();
        ::close(devNull);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeInput() {
        if (writeEnd >= 0) ::close(writeEnd);
        writeEnd = -1;
    }
    std::vector<Key> keysToTheEnd() {
        std::vector<Key> keys;
        do {
            keys.push_back(keyboard.waitKey());
        } while (keys.back() != end && keys.size() < 50);
        return keys;
    }

    Pipe input;
    int readEnd = input.readEnd;
    int writeEnd = input.writeEnd;
    int devNull = -1;
    SignalWatch watch;
    TerminalKeyboard keyboard{readEnd, watch.wakeFd(), watch};
};

TEST_F(TerminalKeyboardTest, PipedBytesAreKeysAndTheirEndIsTheEndOfInput) {
    type("ab\r\nc\n\x1b[D\x1b");
    closeInput();
    EXPECT_EQ(keysToTheEnd(), (std::vector<Key>{ch('a'), ch('b'), enter, ch('c'), enter, Key::of(Kind::Left),
                                                Key::of(Kind::Escape), end}));
    EXPECT_EQ(keyboard.waitKey(), end);
}

TEST_F(TerminalKeyboardTest, ASignalWakesTheWait) {
    ::raise(SIGWINCH);  // arrives before the wait starts; the wake-up waits for it
    EXPECT_EQ(keyboard.waitKey(), interrupted);
    type("x");
    closeInput();
    EXPECT_EQ(keysToTheEnd(), (std::vector<Key>{ch('x'), end}));
}

TEST_F(TerminalKeyboardTest, ARecordedBreakComesBeforeKeysTypedAhead) {
    type("yz");
    ::raise(SIGINT);
    EXPECT_EQ(keyboard.waitKey(), interrupted);
    EXPECT_EQ(keyboard.waitKey(), interrupted);
    watch.clear();
    closeInput();
    EXPECT_EQ(keysToTheEnd(), (std::vector<Key>{interrupted, ch('y'), ch('z'), end}));  // the wake-up still pending
}

TEST_F(TerminalKeyboardTest, DiscardPendingDropsWhatWasTypedButNotRead) {
    type("abc\x1b[");
    EXPECT_EQ(keyboard.waitKey(), ch('a'));
    keyboard.discardPending();
    type("D");
    closeInput();
    EXPECT_EQ(keysToTheEnd(), (std::vector<Key>{ch('D'), end}));
}

TEST(TerminalKeyboardWithoutInputTest, AClosedDescriptorIsTheEndOfInput) {
    SignalWatch watch;
    const int closed = ::open("/dev/null", O_RDONLY);
    ::close(closed);
    TerminalKeyboard keyboard(closed, watch.wakeFd(), watch);
    EXPECT_EQ(keyboard.waitKey(), end);
}

}  // namespace

namespace {

// The keyboard on a pseudo-terminal in raw mode without signals, as the
// program has it where the terminal is not its controlling terminal: the
// test types on `controller`.
class TerminalKeyboardOnATerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pty.available()) GTEST_SKIP() << "no pseudo-terminals here";
        ASSERT_TRUE(pty.raw());
        controller = pty.controller;
        terminal = pty.terminal;
        devNull = ::open("/dev/null", O_WRONLY);
        watch.install(devNull);
        keyboard.emplace(terminal, watch.wakeFd(), watch);
    }
    void TearDown() override {
        keyboard.reset();
        if (devNull >= 0) ::close(devNull);
    }
    void type(const std::string& bytes) const { ASSERT_TRUE(pty.send(bytes)); }

    RawPseudoTerminal pty;
    int controller = -1;  // its two sides
    int terminal = -1;
    int devNull = -1;
    SignalWatch watch;
    std::optional<TerminalKeyboard> keyboard;
};

TEST_F(TerminalKeyboardOnATerminalTest, TheInterruptKeyReadAsAByteIsRecordedAsSigint) {
    type("a\x03");
    EXPECT_EQ(keyboard->waitKey(), ch('a'));
    EXPECT_EQ(keyboard->waitKey(), interrupted);
    EXPECT_TRUE(watch.isSet());
    EXPECT_EQ(watch.exitStatus(), 128 + SIGINT);
}

// During the work nothing waits for a key: the read-ahead finds the
// interrupt key, and the keys typed before it wait to be read.
TEST_F(TerminalKeyboardOnATerminalTest, TheReadAheadFindsTheInterruptKeyAndKeepsTheKeysBeforeIt) {
    type("xy");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    keyboard->lookForInterruptKey();
    EXPECT_FALSE(watch.isSet());
    type("\x03w");
    // The terminal passes the bytes on at once, but a loaded machine may
    // take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watch.isSet() && std::chrono::steady_clock::now() < deadline) {
        keyboard->lookForInterruptKey();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(watch.exitStatus(), 128 + SIGINT);
    watch.clear();
    EXPECT_EQ(keyboard->waitKey(), ch('x'));
    EXPECT_EQ(keyboard->waitKey(), ch('y'));
}

// A terminal that has gone at a prompt is a hang-up, never the plain end
// of the keys, whether or not a SIGHUP comes.
TEST_F(TerminalKeyboardOnATerminalTest, ATerminalThatHangsUpIsRecordedAsSighup) {
    ::close(controller);
    controller = -1;
    EXPECT_EQ(keyboard->waitKey(), interrupted);
    EXPECT_EQ(watch.exitStatus(), 128 + SIGHUP);
}

}  // namespace
