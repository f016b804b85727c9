#include "platform/posix/SignalWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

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

TEST_F(SignalWatchTest, OnlyOneWatchAtATime) {
    SignalWatch watch;
    EXPECT_THROW(SignalWatch second, std::logic_error);
}

}  // namespace
