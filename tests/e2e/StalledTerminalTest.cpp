// A terminal that stops reading (a stalled link; nobody empties the
// pseudo-terminal's buffer), or a pipe whose reader stalls: the program's
// screen writes cannot proceed, yet a signal that ends the program still
// does so at once, abandoning the write (and putting the terminal's modes
// back without waiting for the output to drain).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/TestDirectory.h"

namespace {

// Generous: the program acts within 0.1 s, the rest is a loaded machine.
constexpr std::chrono::milliseconds endPatience{1000};
constexpr std::chrono::milliseconds pipeEndPatience{2000};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// The wait status once the child has ended, or nothing within the limit.
std::optional<int> endOf(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return status;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

TEST(AStalledTerminal, StillLetsASignalEndTheProgramAtOnce) {
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    const std::string name = ::ptsname(controller);
    const int observer = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(observer, TIOCSWINSZ, &size);
    termios original{};
    ASSERT_EQ(::tcgetattr(observer, &original), 0);
    TestDirectory work;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A session of its own, whose controlling terminal the pty becomes.
        ::setsid();
        const int terminal = ::open(name.c_str(), O_RDWR);
        if (terminal < 0 || ::chdir(work.path().c_str()) != 0) ::_exit(120);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(terminal, fd);
        // A terminal the dialogue can be shown on, whatever the test's own environment says.
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(CC300_PROGRAM, CC300_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(121);
    }
    // Repaints, asked for by resizes, until the buffer that nobody reads is full.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    termios raw{};
    ASSERT_EQ(::tcgetattr(observer, &raw), 0);
    EXPECT_FALSE(sameModes(raw, original)) << "the program did not take the terminal";
    for (int repaint = 0; repaint < 200; ++repaint) {
        ::kill(child, SIGWINCH);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int unread = 0;
    ::ioctl(controller, FIONREAD, &unread);
    EXPECT_GE(unread, 4000) << "the terminal's buffer did not fill";

    ASSERT_EQ(::kill(child, SIGTERM), 0);
    const std::optional<int> status = endOf(child, endPatience);
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(status.has_value()) << "still running " << endPatience.count() << " ms after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "wait status " << *status;
    termios after{};
    ASSERT_EQ(::tcgetattr(observer, &after), 0);
    EXPECT_TRUE(sameModes(after, original)) << "the terminal's modes were not put back";
    ::close(observer);
    ::close(controller);
}

TEST(AStalledPipe, StillLetsASignalEndTheInteractiveProgramAtOnce) {
    int keys[2];
    int screen[2];
    ASSERT_EQ(::pipe(keys), 0);
    ASSERT_EQ(::pipe(screen), 0);
    // The screen's pipe is full before the program starts, and its
    // description is blocking again when the program gets it, as a shell's
    // pipe is: the program's first screen write cannot proceed.
    const int flags = ::fcntl(screen[1], F_GETFL);
    ASSERT_EQ(::fcntl(screen[1], F_SETFL, flags | O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    while (::write(screen[1], filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(::fcntl(screen[1], F_SETFL, flags), 0);
    // An answer to the first question; the keys' pipe stays open.
    ASSERT_EQ(::write(keys[1], "part\r", 5), 5);
    TestDirectory work;
    work.write("part.iso", "%\r\nN10 G00 X10 Z5\r\nM30\r\n");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chdir(work.path().c_str()) != 0) ::_exit(120);
        ::dup2(keys[0], 0);
        ::dup2(screen[1], 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 2);
        ::execl(CC300_PROGRAM, CC300_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(121);
    }
    ::close(keys[0]);
    ::close(screen[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_EQ(::kill(child, SIGTERM), 0);
    const std::optional<int> status = endOf(child, pipeEndPatience);
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::close(keys[1]);
    ::close(screen[0]);
    ASSERT_TRUE(status.has_value()) << "still running " << pipeEndPatience.count() << " ms after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "wait status " << *status;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"part.iso"}) << "a file was left behind";
}
