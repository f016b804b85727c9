/*
 * Runs a terminal session on the program's side of a pseudo-terminal and checks the result from
 * outside: the modes by reading them back from the system, the escape sequences from a recording
 * sink, and the typing path by writing to the other side. The modes read in SetUp are the
 * yardstick for what must be restored. The tests share the fixture's renderer and watch, build a
 * session on them and call enter() first. One test puts a pipe in the terminal's place.
 */
#include "platform/posix/TerminalSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/posix/RendererFakes.h"
#include "platform/posix/TerminalKeyboard.h"

namespace {

bool sameModes(const termios& a, const termios& b) {
    // Just the four flag words count: control characters such as VMIN and the line speeds are not
    // compared.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// A pseudo-terminal: the program's side is `terminal`, the typing and
// reading side is `controller`.
class TerminalSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) {
            GTEST_SKIP() << "no pseudo-terminals here";
        }
        // O_NOCTTY keeps this from becoming the test's controlling terminal, which the expectation
        // about ISIG in raw mode rests on.
        terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::tcgetattr(terminal, &original), 0);
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too, when either descriptor may still be -1.
        if (terminal >= 0) ::close(terminal);
        if (controller >= 0) ::close(controller);
    }
    termios modesNow() const {
        termios modes{};
        ::tcgetattr(terminal, &modes);
        return modes;
    }

    int controller = -1;
    int terminal = -1;
    termios original{};
    SignalWatch watch;
    RecordingOutput output;
    SettableClock clock;
    SettableSize size;
    TerminalRenderer renderer{output, clock, size, watch};
    ScreenModel screen;
};

TEST_F(TerminalSessionTest, RawModeKeepsTheInterruptKeyAndFinishRestoresTheModes) {
    TerminalSession session(terminal, watch, renderer);
    session.enter();

    const termios raw = modesNow();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | IEXTEN));
    // This terminal is not the test's controlling terminal: its interrupt
    // key must come as a byte. On the controlling terminal it raises SIGINT.
    EXPECT_FALSE(raw.c_lflag & ISIG);
    // The controlling-terminal case is asked of the static function, as the fixture has no such
    // terminal to enter.
    EXPECT_TRUE(TerminalSession::rawModesFrom(original, true).c_lflag & ISIG);
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(raw.c_cc[VMIN], 1);

    screen.put(12, 21, "done");
    screen.placeCursor(13, 1);
    session.finish(screen);
    EXPECT_TRUE(sameModes(modesNow(), original));
    // The text is on row 12 and the model's cursor on row 13: the cursor goes to row 12 and CR LF
    // steps to the line below.
    EXPECT_TRUE(output.bytes.ends_with("\x1b[0m\x1b[?7h\x1b[12;1H\x1b[?25h\r\n")) << output.bytes;
    const std::size_t sent = output.bytes.size();
    session.finish(screen);
    EXPECT_EQ(output.bytes.size(), sent) << "the terminal is handed back once";
}

TEST_F(TerminalSessionTest, TypedBytesArriveUnchangedAndAreNotEchoed) {
    TerminalSession session(terminal, watch, renderer);
    session.enter();
    TerminalKeyboard keyboard(terminal, watch.wakeFd(), watch);

    ASSERT_EQ(::write(controller, "q\r", 2), 2);
    EXPECT_EQ(keyboard.waitKey(), Key::character('q'));
    EXPECT_EQ(keyboard.waitKey(), Key::of(Key::Kind::Enter));

    // Echo would have been queued as the bytes came in, before they were read.
    pollfd echo{controller, POLLIN, 0};
    // With a timeout of 0, a result of 0 means nothing is waiting on the typing side.
    EXPECT_EQ(::poll(&echo, 1, 0), 0);
}

TEST_F(TerminalSessionTest, LeavingWithoutFinishStillRestoresTheModes) {
    {
        TerminalSession session(terminal, watch, renderer);
        session.enter();
        renderer.refresh(screen);
        // Drops the frame's bytes, so that the exact comparison below sees just what the
        // destructor sends, which has no CR LF.
        output.take();
    }
    EXPECT_TRUE(sameModes(modesNow(), original));
    EXPECT_EQ(output.bytes, "\x1b[0m\x1b[?7h\x1b[1;1H\x1b[?25h");
}

TEST_F(TerminalSessionTest, FinishDrawsTheScreenWhenInputIsNoTerminal) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // A pipe has no terminal modes to change or restore.
    TerminalSession session(ends[0], watch, renderer);
    session.enter();
    session.finish(screen);
    EXPECT_TRUE(output.bytes.starts_with("\x1b[?25l\x1b[?7l"));  // the screen is still drawn
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
