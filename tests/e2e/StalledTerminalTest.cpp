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
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ConverterOnTerminal.h"
#include "e2e/LongConversion.h"
#include "e2e/ScreenTexts.h"
#include "e2e/TestDirectory.h"

using namespace ScreenTexts;

namespace {

// Generous: the program acts within 0.1 s, the rest is a loaded machine.
constexpr std::chrono::milliseconds endPatience{1000};
constexpr std::chrono::milliseconds pipeEndPatience{2000};
constexpr std::chrono::milliseconds workPatience{60000};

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

// The bytes with the control characters shown, for a failure message.
std::string escaped(const std::string& bytes) {
    std::string shown;
    for (const char byte : bytes) {
        if (byte == '\x1b') {
            shown += "\\e";
        } else if (static_cast<unsigned char>(byte) < 32) {
            shown += "\\x" + std::to_string(static_cast<unsigned char>(byte));
        } else {
            shown += byte;
        }
    }
    return shown;
}

// The first control sequence (ESC [ ... final byte) that another one or the
// end of the bytes cuts short; empty when every one is whole.
std::string cutSequence(const std::string& bytes) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f) ++end;
        if (end == bytes.size() || bytes[end] < 0x40 || bytes[end] > 0x7e)
            return escaped(bytes.substr(at, end - at + 1));
    }
    return {};
}

}  // namespace

// The program on a pseudo-terminal of 80x25 whose controlling side the
// test holds: what the program writes stays there until the test reads it,
// and what the test writes there is the program's input.
class AStalledTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        controller = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) {
            GTEST_SKIP() << "no pseudo-terminals here";
        }
        name = ::ptsname(controller);
        observer = ::open(name.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(observer, 0);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ::ioctl(observer, TIOCSWINSZ, &size);
        ASSERT_EQ(::tcgetattr(observer, &original), 0);
        ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override {
        if (child > 0 && !ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (observer >= 0) ::close(observer);
        if (controller >= 0) ::close(controller);
    }

    void start() {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A session of its own, whose controlling terminal the pty becomes.
            ::setsid();
            const int terminal = ::open(name.c_str(), O_RDWR);
            if (terminal < 0 || ::chdir(work.path().c_str()) != 0) ::_exit(120);
            for (int fd = 0; fd <= 2; ++fd) ::dup2(terminal, fd);
            // A terminal the dialogue can be shown on, one that terminfo
            // says answers the cursor request.
            ::setenv("TERM", "xterm-256color", 1);
            ::execl(CC300_PROGRAM, CC300_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(121);
        }
    }

    // What the program has written and the test has not read yet.
    std::string readWaiting() {
        std::string bytes;
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(controller, chunk, sizeof chunk);
            if (got <= 0) return bytes;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Reads for a while as a terminal would, answering each request for the
    // cursor's position.
    void readAndAnswerFor(std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            const std::string bytes = readWaiting();
            for (std::size_t at = bytes.find("\x1b[6n"); at != std::string::npos; at = bytes.find("\x1b[6n", at + 1)) {
                ASSERT_EQ(::write(controller, "\x1b[1;1R", 6), 6);
                ++answered;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void resizeOften() {
        for (int repaint = 0; repaint < 200; ++repaint) {
            ::kill(child, SIGWINCH);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int unread() const {
        int count = 0;
        ::ioctl(controller, FIONREAD, &count);
        return count;
    }

    void endBySigtermAtOnce() {
        ASSERT_EQ(::kill(child, SIGTERM), 0);
        const std::optional<int> status = endOf(child, endPatience);
        ASSERT_TRUE(status.has_value()) << "still running " << endPatience.count() << " ms after SIGTERM";
        ended = true;
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "wait status " << *status;
        termios after{};
        ASSERT_EQ(::tcgetattr(observer, &after), 0);
        EXPECT_TRUE(sameModes(after, original)) << "the terminal's modes were not put back";
    }

    int controller = -1;
    int observer = -1;
    std::string name;
    termios original{};
    TestDirectory work;
    pid_t child = -1;
    bool ended = false;
    int answered = 0;
};

// A terminal that has never answered a request for the cursor's position is
// written unpaced after a second; once its buffer is full, the program's
// writes cannot proceed, and a signal still ends it at once.
TEST_F(AStalledTerminal, ThatNeverAnsweredStillLetsASignalEndTheProgramAtOnce) {
    start();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    termios raw{};
    ASSERT_EQ(::tcgetattr(observer, &raw), 0);
    EXPECT_FALSE(sameModes(raw, original)) << "the program did not take the terminal";
    // Repaints, asked for by resizes, until the buffer that nobody reads is full.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (unread() < 4000 && std::chrono::steady_clock::now() < giveUp) resizeOften();
    EXPECT_GE(unread(), 4000) << "the terminal's buffer did not fill";
    endBySigtermAtOnce();
}

// A terminal that answered and then stopped reading holds no more than a
// frame or two of the program's: the rest waits in the program, so that the
// hand-back always fits behind them. Once the terminal reads again it finds
// whole escape sequences and, last, the terminal handed back.
TEST_F(AStalledTerminal, ThatAnsweredGetsTheTerminalHandedBackBehindTheLastFrame) {
    start();
    readAndAnswerFor(std::chrono::milliseconds(400));
    ASSERT_GT(answered, 0) << "the program asked for no cursor position";
    resizeOften();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(unread(), 16 * 1024) << "the frames outran the terminal";
    endBySigtermAtOnce();

    const std::string left = readWaiting();
    // To column 1 of the row below the screen: by the row's number, or up or
    // down from the cursor and back to column 1.
    const std::regex handedBack(R"(\x1b\[0m\x1b\[\?7h(\x1b\[[0-9]+;1H|(\x1b\[[0-9]+[AB])?\r)\x1b\[\?25h(\r+\n)?$)");
    EXPECT_TRUE(std::regex_search(left, handedBack))
        << "the last bytes: " << escaped(left.substr(left.size() - std::min<std::size_t>(left.size(), 40)));
    EXPECT_EQ(cutSequence(left), "") << "an escape sequence left unfinished";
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

// A terminal emulator that stops reading (its process stopped) while the
// progress line is redrawn; a SIGTERM then still ends the program at once,
// and once the emulator reads again it finds the terminal handed back:
// cursor shown, autowrap on, the shell's words below the screen.
TEST(AStoppedTerminalEmulator, FindsTheTerminalHandedBackWhenItReadsAgain) {
    const LongConversion conversion;
    ASSERT_TRUE(conversion.ready());
    ConverterOnTerminal converter;
    ASSERT_TRUE(conversion.startIn(converter, workPatience));
    const int server = converter.terminal().serverProcess();
    ASSERT_GT(server, 0);
    const std::optional<pid_t> program = converter.program().pid();
    ASSERT_TRUE(program.has_value());

    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    // Whole repaints, asked for by continues, and the progress line, into
    // a terminal that takes nothing: more than its buffer holds.
    for (int repaint = 0; repaint < 200; ++repaint) {
        ::kill(*program, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(converter.program().sendSignal(SIGTERM));
    const bool ended = converter.program().waitUntilGone(endPatience);
    ::kill(server, SIGCONT);
    ASSERT_TRUE(ended) << "still running " << endPatience.count() << " ms after SIGTERM";

    ASSERT_TRUE(converter.endsWithStatus(128 + SIGTERM, workPatience));
    EXPECT_TRUE(converter.terminalModesRestored());
    EXPECT_EQ(converter.terminal().paneFlags(), "1 1") << "cursor shown and autowrap on";
    const ScreenCapture screen = converter.terminal().capture();
    EXPECT_TRUE(showsProgress(screen) && showsTitleBox(screen)) << screen.picture();
}
