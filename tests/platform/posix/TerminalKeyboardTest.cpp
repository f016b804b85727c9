#include "platform/posix/TerminalKeyboard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/SignalWatch.h"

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
