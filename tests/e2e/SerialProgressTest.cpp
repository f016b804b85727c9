// The progress line of --send and --receive on a terminal, against a
// simulated control whose line of 1,200 baud makes the transfer last some
// seconds: the line shows the counts, a rate the line can carry and, for a
// send, the time the line still needs for the bytes not yet sent at that
// baud; it is gone from the screen and its scrollback at the end, and
// there is none when standard error is not a terminal.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/TestDirectory.h"
#include "e2e/TmuxSession.h"
#include "support/posix/SimulatedControl.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned baud = 1200;
constexpr unsigned bitsPerCharacter = 11;  // 7 data bits, even parity, 2 stop bits
constexpr double lineRate = static_cast<double>(baud) / bitsPerCharacter;
constexpr auto generous = 60s;

SimulatedControl::Settings slowLine() {
    SimulatedControl::Settings settings;
    settings.baud = baud;
    settings.bitsPerCharacter = bitsPerCharacter;
    return settings;
}

// About 600 bytes: five seconds on the line.
std::vector<std::string> program() {
    std::vector<std::string> blocks = {"% MPF 1002"};
    for (int block = 1; block <= 50; ++block)
        blocks.push_back("N" + std::to_string(block * 10) + " G1 X" + std::to_string(block));
    blocks.emplace_back("N9999 M30");
    return blocks;
}

// The pane's command: the program with its configuration folder in the
// test's directory, then its status; the pane's shell stays, so that the
// screen is looked at as a live pane's.
std::string paneCommand(const TestDirectory& directory, const std::string& arguments) {
    return "env XDG_CONFIG_HOME='" + directory.path() + "' HOME='" + directory.path() + "' '" + CC300_PROGRAM + "' " +
           arguments + "; echo status=$?; exec sleep 600";
}

// A rate the line can carry: not above the line's (a few characters held
// ahead by the port at most), and not far below it.
void expectPlausibleRate(unsigned long rate, const std::string& line) {
    EXPECT_LE(static_cast<double>(rate), lineRate * 1.25) << line;
    EXPECT_GE(static_cast<double>(rate), lineRate / 4) << line;
}

// The rows that show a progress line, in the pane and in its scrollback.
bool showsProgress(const std::string& text) {
    return text.find("bytes/s") != std::string::npos;
}

// Watches the pane until the program has ended, collecting each progress
// line it showed on the way, once for each change; false when it did not
// end in time.
bool watchUntilTheEnd(TmuxSession& pane, std::vector<std::string>& seen) {
    return pane.waitUntil(
        [&](const ScreenCapture& screen) {
            for (int row = 1; row <= ScreenCapture::rows; ++row) {
                const std::string shown = screen.row(row);
                if (showsProgress(shown) && (seen.empty() || seen.back() != shown)) seen.push_back(shown);
            }
            return screen.contains("status=");
        },
        generous);
}

TEST(SerialProgress, ASendShowsItsCountsRateAndTimeLeftOnATerminalAndIsClearedAtTheEnd) {
    struct Case {
        const char* name;
        std::string redirection;
        bool shown;
    };
    for (const Case& check :
         {Case{"standard error a terminal", "", true}, Case{"standard error a file", " 2>errors", false}}) {
        SCOPED_TRACE(check.name);
        TestDirectory directory;
        std::string text;
        for (const std::string& block : program()) text += block + "\r\n";
        directory.write("part.sim", text);
        SimulatedControl control(slowLine());
        TmuxSession pane(directory.path(), paneCommand(directory, "--send=" + control.port() + " --baud=1200 part.sim" +
                                                                      check.redirection));
        if (!pane.started()) GTEST_SKIP() << "tmux did not start";

        const std::regex shape(
            R"(sending part\.sim: block (\d+) of (\d+), (\d+) of (\d+) bytes, (\d+) bytes/s, (\d+):(\d\d) left)");
        std::vector<std::string> seen;
        ASSERT_TRUE(watchUntilTheEnd(pane, seen)) << pane.lastCapture().picture();
        EXPECT_TRUE(pane.lastCapture().contains("status=0")) << pane.lastCapture().picture();
        EXPECT_TRUE(pane.lastCapture().contains("part.sim -> " + control.port())) << pane.lastCapture().picture();
        // Nothing of the line is left.
        EXPECT_FALSE(showsProgress(pane.lastCapture().picture())) << pane.lastCapture().picture();
        EXPECT_FALSE(showsProgress(pane.history()));
        if (!check.shown) {
            EXPECT_EQ(seen, std::vector<std::string>{});
            EXPECT_EQ(directory.read("errors"), "");
            continue;
        }
        // Five seconds of sending, redrawn a few times a second.
        ASSERT_GE(seen.size(), 3U);
        std::size_t lastBytes = 0;
        for (const std::string& line : seen) {
            std::smatch counts;
            ASSERT_TRUE(std::regex_search(line, counts, shape)) << line;
            const auto number = [&](std::size_t index) { return std::stoul(counts[index].str()); };
            EXPECT_LE(number(1), number(2)) << line;
            // LF for each CR LF, and the end's "%\n".
            EXPECT_EQ(number(4), text.size() - program().size() + 2) << line;
            EXPECT_GE(number(3), lastBytes) << line;
            lastBytes = number(3);
            expectPlausibleRate(number(5), line);
            // The line's own time for the bytes still to send, in whole seconds.
            const auto secondsLeft =
                static_cast<unsigned long>(((number(4) - number(3)) * bitsPerCharacter + baud - 1) / baud);
            EXPECT_EQ(number(6) * 60 + number(7), secondsLeft) << line;
        }
        EXPECT_GT(lastBytes, 0U);
        // The cursor stays on the line's row: it never wrapped.
        EXPECT_LT(seen.front().find_last_not_of(' '), static_cast<std::size_t>(ScreenCapture::columns - 1));
    }
}

TEST(SerialProgress, AReceiveShowsWhatHasComeAndItsRateAndIsClearedAtTheEnd) {
    TestDirectory directory;
    SimulatedControl control(slowLine());
    std::vector<std::string> blocks = program();
    blocks.insert(blocks.begin(), "%");
    blocks.emplace_back("%");
    control.transmitOnceOpened(SimulatedControl::programOnLine(blocks, "\n", 0, 0));
    TmuxSession pane(directory.path(), paneCommand(directory, "--receive=" + control.port() + " --baud=1200"));
    if (!pane.started()) GTEST_SKIP() << "tmux did not start";

    const std::regex shape(R"(receiving from \S+: (\d+) blocks?, (\d+) bytes?, (\d+) bytes/s *$)");
    std::vector<std::string> seen;
    ASSERT_TRUE(watchUntilTheEnd(pane, seen)) << pane.lastCapture().picture();
    EXPECT_TRUE(pane.lastCapture().contains("status=0")) << pane.lastCapture().picture();
    EXPECT_TRUE(pane.lastCapture().contains(control.port() + " -> ./MPF1002.sim")) << pane.lastCapture().picture();
    EXPECT_FALSE(showsProgress(pane.lastCapture().picture())) << pane.lastCapture().picture();
    EXPECT_FALSE(showsProgress(pane.history()));

    ASSERT_GE(seen.size(), 3U);
    std::size_t lastBytes = 0;
    for (const std::string& line : seen) {
        std::smatch counts;
        // What is not known is not shown: no total, no time left.
        ASSERT_TRUE(std::regex_search(line, counts, shape)) << line;
        const auto number = [&](std::size_t index) { return std::stoul(counts[index].str()); };
        EXPECT_LE(number(1), blocks.size()) << line;
        EXPECT_GE(number(2), lastBytes) << line;
        lastBytes = number(2);
        expectPlausibleRate(number(3), line);
    }
    EXPECT_GT(lastBytes, 0U);
}

}  // namespace
