#include "platform/posix/SignalWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/posix/DescriptorOutput.h"

namespace {

bool readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN);
}

class SignalWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        devNull = ::open("/dev/null", O_WRONLY);
        ASSERT_GE(devNull, 0);
    }
    void TearDown() override { ::close(devNull); }
    int devNull = -1;
};

TEST_F(SignalWatchTest, BreakSignalsRecordTheirNumberUntilCleared) {
    const struct {
        int signal;
        int status;
    } breaks[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    SignalWatch watch;
    watch.install(devNull);
    for (const auto& expected : breaks) {
        SCOPED_TRACE(expected.signal);
        EXPECT_FALSE(watch.isSet());
        ::raise(expected.signal);
        EXPECT_TRUE(watch.isSet());
        EXPECT_EQ(watch.exitStatus(), expected.status);
        EXPECT_TRUE(readable(watch.wakeFd()));
        watch.clear();
        EXPECT_FALSE(watch.isSet());
    }
}

TEST_F(SignalWatchTest, FirstBreakSignalIsKept) {
    SignalWatch watch;
    watch.install(devNull);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_EQ(watch.exitStatus(), 143);
}

TEST_F(SignalWatchTest, ResizeAndContinueAskForOneRepaintEachAndWakeTheWait) {
    SignalWatch watch;
    watch.install(devNull);
    EXPECT_FALSE(watch.takeRepaintRequest());
    for (const int signal : {SIGWINCH, SIGCONT}) {
        SCOPED_TRACE(signal);
        ::raise(signal);
        EXPECT_TRUE(readable(watch.wakeFd()));
        EXPECT_TRUE(watch.takeRepaintRequest());
        EXPECT_FALSE(watch.takeRepaintRequest());
        EXPECT_FALSE(watch.isSet());
        char drained[16];
        while (::read(watch.wakeFd(), drained, sizeof drained) > 0) {
        }
    }
}

// Each Ctrl-Z goes through the watch, which hands the terminal back and
// asks for a repaint, not only the first. The stops are those of a process
// group that no shell can resume, in a child of its own: the system
// discards them, and the program goes on at once.
TEST_F(SignalWatchTest, EveryStopGoesThroughTheWatch) {
    EXPECT_EXIT(
        {
            if (::setsid() < 0) std::_Exit(2);
            SignalWatch watch;
            watch.install(devNull);
            const unsigned before = SignalWatch::suspendsSoFar();
            for (unsigned stop = 1; stop <= 3; ++stop) {
                ::raise(SIGTSTP);
                if (SignalWatch::suspendsSoFar() != before + stop || !watch.takeRepaintRequest()) std::_Exit(1);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SignalWatchTest, WriteToAVanishedReaderFailsQuietlyAndLaterWritesAreDropped) {
    SignalWatch watch;
    watch.install(devNull);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    DescriptorOutput output(ends[1]);

    output.write("frame");  // would end the process by SIGPIPE unless ignored
    EXPECT_TRUE(output.gone());
    output.write("more");
    ::close(ends[1]);
}

void testHandler(int) {}

TEST_F(SignalWatchTest, PreviousHandlersComeBackAndIgnoredSignalsStayIgnored) {
    struct sigaction own {};
    own.sa_handler = testHandler;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction beforeInterrupt {};
    struct sigaction beforeHangUp {};
    ::sigaction(SIGINT, &own, &beforeInterrupt);
    ::sigaction(SIGHUP, &ignore, &beforeHangUp);
    {
        SignalWatch watch;
        watch.install(devNull);
        ::raise(SIGHUP);
        EXPECT_FALSE(watch.isSet());
    }
    struct sigaction now {};
    ::sigaction(SIGINT, &beforeInterrupt, &now);
    EXPECT_EQ(now.sa_handler, testHandler);
    ::sigaction(SIGHUP, &beforeHangUp, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// Every signal whose default action ends the program is recorded like a
// break, so that the program can hand the terminal back before it ends.
TEST_F(SignalWatchTest, TerminatingSignalsAreRecordedAndWakeTheWait) {
    const int terminating[] = {SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,  SIGXFSZ,
                               SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
    SignalWatch watch;
    watch.install(devNull);
    for (const int signal : terminating) {
        SCOPED_TRACE(signal);
        ::raise(signal);
        EXPECT_TRUE(watch.isSet());
        EXPECT_EQ(watch.exitStatus(), 128 + signal);
        EXPECT_TRUE(readable(watch.wakeFd()));
        watch.clear();
        char drained[16];
        while (::read(watch.wakeFd(), drained, sizeof drained) > 0) {
        }
    }
}

// Runs `body` in a child process with a watch installed; its wait status.
int inAChild(const std::function<void(SignalWatch&)>& body, int outputFd) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        SignalWatch watch;
        watch.install(outputFd);
        body(watch);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Sends the signal from another process, as kill(1) does.
void sendFromOutside(int signal) {
    const pid_t sender = ::fork();
    if (sender == 0) {
        ::kill(::getppid(), signal);
        ::_exit(0);
    }
    ::waitpid(sender, nullptr, 0);
    // The signal is delivered by the time the sender has ended; a read of
    // the wake-up pipe would not be surer.
}

// The breaks too: a shell that runs the program in a loop must see the
// signal, not a status the program chose, to stop the loop.
TEST_F(SignalWatchTest, OnceActedOnATerminatingSignalEndsTheProgramByItsDefaultAction) {
    const struct {
        int signal;
        bool fromOutside;
    } cases[] = {{SIGINT, false},  {SIGTERM, false},  {SIGHUP, false}, {SIGQUIT, false}, {SIGUSR1, false},
                 {SIGXFSZ, false}, {SIGRTMIN, false}, {SIGPIPE, true}, {SIGABRT, true},  {SIGSEGV, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const int status = inAChild(
            [&c](SignalWatch& watch) {
                if (c.fromOutside) {
                    sendFromOutside(c.signal);
                } else {
                    ::raise(c.signal);
                }
                if (!watch.isSet()) ::_exit(2);
                watch.clear();  // acted on, as the console does
                watch.endByRecordedSignal();
                ::_exit(3);
            },
            devNull);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
    }
}

// The kernel's SIGPIPE for a write to a pipe nobody reads is the program's
// own doing: the write fails, and nothing is recorded.
TEST_F(SignalWatchTest, TheSigpipeOfAWriteToAVanishedReaderIsNotRecorded) {
    SignalWatch watch;
    watch.install(devNull);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    EXPECT_EQ(::write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_FALSE(watch.isSet());
    ::close(ends[1]);
}

// abort() never comes back to a point where the program could act, so the
// handler itself puts the terminal's modes back and hands the screen back.
TEST_F(SignalWatchTest, AbortHandsTheTerminalBackBeforeTheProgramEnds) {
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios original{};
    ASSERT_EQ(::tcgetattr(terminal, &original), 0);

    const int status = inAChild(
        [terminal, &original](SignalWatch& watch) {
            termios raw = original;
            raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
            watch.watchTerminalModes(terminal, original, raw);
            ::tcsetattr(terminal, TCSANOW, &raw);
            std::abort();
        },
        terminal);

    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, original.c_lflag);
    char sent[64] = {};
    const ssize_t got = ::read(controller, sent, sizeof sent - 1);
    ASSERT_GT(got, 0);
    EXPECT_NE(std::string(sent, static_cast<std::size_t>(got)).find("\x1b[?25h"), std::string::npos);
    ::close(terminal);
    ::close(controller);
}

TEST_F(SignalWatchTest, OnlyOneWatchAtATime) {
    SignalWatch watch;
    EXPECT_THROW(SignalWatch second, std::logic_error);
}

}  // namespace
