// The program's --send and --receive against a simulated control on a
// pseudo-terminal pair: what reaches the control, what is saved, and what
// the program says when the control or the port is not as it should be.
// The runs are made long by the control's slow line; the limits are generous.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/Koi8rLocale.h"
#include "e2e/TestDirectory.h"
#include "support/posix/SimulatedControl.h"

namespace {

using namespace std::chrono_literals;

// Bounds the waits on what the control has received; the program's own run has a separate limit,
// set in runProgram.
constexpr auto generous = 60s;

// Reads in binary mode so that CR LF and bytes above 127 come through unchanged: the tests compare
// blocks and look for byte 0x84 in an error message.
std::string fixture(const std::string& name) {
    std::ifstream file(std::string(CC300_FIXTURES) + "/programs/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The blocks of a text, CR LF or LF ending each.
std::vector<std::string> blocksOf(const std::string& text) {
    std::vector<std::string> blocks;
    std::istringstream lines(text);
    // A line end closes a block and does not open another, so "A\r\nB\r\n" gives two blocks, not
    // three. An empty line in the middle stays as an empty block, and only one CR is taken off
    // each line.
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r')) line.pop_back();
        blocks.push_back(line);
    }
    return blocks;
}

// The program run with its configuration folder in the test's own
// directory, so that no profile of the user's counts.
ChildOutcome runProgram(const TestDirectory& directory, std::vector<std::string> arguments,
                        const std::vector<std::string>& environment = {}) {
    ChildRequest request;
    // The order matters to env: it takes the leading NAME=value words as settings and the first
    // word without an equals sign as the command. The caller's settings must therefore stand
    // before the program, and the program's arguments after it.
    request.arguments = {"env", "XDG_CONFIG_HOME=" + directory.path(), "HOME=" + directory.path()};
    request.arguments.insert(request.arguments.end(), environment.begin(), environment.end());
    request.arguments.emplace_back(CC300_PROGRAM);
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.directory = directory.path();
    request.limit = 120s;
    return ChildProcess::run(request);
}

// The bits count everything a character takes on the line. 7E2 needs 1 start, 7 data, 1 parity and
// 2 stop bits, which is 11, so 9600 baud carries about 872 characters a second; 8N1 needs 10, so
// 19200 baud carries 1920.
SimulatedControl::Settings controlAt(unsigned baud, unsigned bitsPerCharacter = 11) {
    SimulatedControl::Settings settings;
    settings.baud = baud;
    settings.bitsPerCharacter = bitsPerCharacter;
    return settings;
}

// One line setting seen from both ends: the options go to the program, the baud rate and bits to
// the simulated control, and the rest tells how to take the received bytes apart. These must agree
// within an entry. The leader's length is also the length expected of the trailer.
struct Framing {
    const char* name;
    std::vector<std::string> options;
    unsigned baud;
    unsigned bitsPerCharacter;
    std::string blockEnd;
    std::size_t leader;
    bool sevenBit;
};

// The first entry gives no options, so it tests the program's defaults; a change of those defaults
// must be followed here.
std::vector<Framing> framings() {
    return {{"the starting profile: 7E2, LF", {}, 9600, 11, "\n", 0, true},
            {"8N1, CR LF, leader and trailer",
             {"--baud=19200", "--data-bits=8", "--parity=none", "--stop-bits=1", "--end-of-block=cr-lf", "--leader=25",
              "--trailer=25"},
             19200,
             10,
             "\r\n",
             25,
             false}};
}

TEST(SerialLine, SendsAConvertedProgramInEachFraming) {
    const std::string converted = fixture("flange.main.sim");
    for (const Framing& framing : framings()) {
        SCOPED_TRACE(framing.name);
        std::vector<std::string> expected = blocksOf(converted);
        // The control must get one closing % block beyond those of the file.
        expected.emplace_back("%");
        TestDirectory directory;
        directory.write("flange.iso", fixture("flange.iso"));
        SimulatedControl control(controlAt(framing.baud, framing.bitsPerCharacter));
        std::vector<std::string> arguments = {"--send=" + control.port(), "-m", "flange.iso"};
        arguments.insert(arguments.end(), framing.options.begin(), framing.options.end());
        if (framing.sevenBit) {
            // The converted program keeps a comment's bytes above 127: in 7
            // data bits it is refused before its first byte.
            const ChildOutcome refused = runProgram(directory, arguments);
            EXPECT_EQ(refused.status, 1);
            EXPECT_NE(refused.errors.find("flange.iso: cannot be sent: line 10, column 6: byte 0x84: a byte above 127"),
                      std::string::npos)
                << refused.errors;
            EXPECT_EQ(control.tally().received, "");
            // The case goes on with a program that 7 data bits can carry: the text is cut before
            // its first N45 and closed with a block of its own. The expected blocks are then
            // rebuilt from the file as written.
            directory.write("flange.sim", converted.substr(0, converted.find("N45")) + "N50 M30\r\n");
            expected = blocksOf(directory.read("flange.sim"));
            expected.emplace_back("%");
            // The file is already in the control's format, so -m is left out. The framing's
            // options are dropped too, which loses nothing, as the 7-bit entry has none.
            arguments = {"--send=" + control.port(), "flange.sim"};
        }
        const ChildOutcome sent = runProgram(directory, arguments);
        EXPECT_EQ(sent.status, 0) << sent.errors;
        EXPECT_NE(sent.output.find(" -> " + control.port()), std::string::npos) << sent.output;
        // The control takes the last characters off the line at its own
        // pace, after the program may have ended.
        control.awaitReceived(
            [&](const std::string& got) {
                const SimulatedControl::Framing framed =
                    SimulatedControl::framingOf(got, framing.blockEnd, framing.sevenBit);
                // The blocks are complete before the trailer is, so waiting for them alone could
                // take the tally with a trailer of, say, 3 characters instead of 25. The wait's
                // result is not checked here, because the expectations below show what differs.
                return framed.blocks == expected && framed.trailer == framing.leader;
            },
            generous);
        const SimulatedControl::Tally tally = control.tally();
        const SimulatedControl::Framing seen =
            SimulatedControl::framingOf(tally.received, framing.blockEnd, framing.sevenBit);
        EXPECT_EQ(seen.problems, std::vector<std::string>{});
        EXPECT_EQ(seen.leader, framing.leader);
        EXPECT_EQ(seen.trailer, framing.leader);
        EXPECT_EQ(seen.blocks, expected);
    }
}

TEST(SerialLine, ReceivesSeveralProgramsOfOneTransmissionAndSavesEachByItsHeader) {
    const std::vector<std::string> cc300 = {"DFS,P1001,SHAFT,", "N10 G0 X100 Z5", "N20 G1 Z-40 F200", "N30 M30"};
    const std::vector<std::string> siemens = {"% MPF 1002", "N10 G0 X100 Z5", "N20 M30"};
    for (const Framing& framing : framings()) {
        SCOPED_TRACE(framing.name);
        TestDirectory directory;
        SimulatedControl control(controlAt(framing.baud, framing.bitsPerCharacter));
        // Nine blocks go on the line: an opening %, four of the first program, three of the second
        // and a closing %. No % stands alone between the programs, so the second one's header has
        // to mark where the first ends.
        std::vector<std::string> onLine = {"%"};
        onLine.insert(onLine.end(), cc300.begin(), cc300.end());
        onLine.insert(onLine.end(), siemens.begin(), siemens.end());
        onLine.emplace_back("%");
        // The control ends its blocks its own way, with a leader of its own.
        control.transmitOnceOpened(
            SimulatedControl::programOnLine(onLine, framing.blockEnd == "\n" ? "\r\n" : "\n", 50, 50));
        std::vector<std::string> arguments = {"--receive=" + control.port(), "-m"};
        arguments.insert(arguments.end(), framing.options.begin(), framing.options.end());
        const ChildOutcome received = runProgram(directory, arguments);
        EXPECT_EQ(received.status, 0) << received.errors;
        // The opening % is saved with the first program, while the closing one belongs to neither
        // file. The names come from the headers: DFS,P1001 gives P1001.iso and % MPF 1002 gives
        // MPF1002.sim.
        std::vector<std::string> firstProgram = {"%"};
        firstProgram.insert(firstProgram.end(), cc300.begin(), cc300.end());
        EXPECT_EQ(blocksOf(directory.read("P1001.iso")), firstProgram);
        EXPECT_EQ(blocksOf(directory.read("MPF1002.sim")), siemens);
        EXPECT_TRUE(directory.has("P1001.sim")) << received.output;  // converted at once
    }
}

TEST(SerialLine, AReadBackWithOneChangedCharacterIsFoundAndShown) {
    const std::vector<std::string> blocks = {"% MPF 1001", "N10 G0 X100 Z5", "N20 G1 Z-40 F200", "N30 M30"};
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "one character changed" : "the same");
        TestDirectory directory;
        std::string text;
        for (const std::string& block : blocks) text += block + "\r\n";
        directory.write("part.sim", text);
        SimulatedControl control(controlAt(9600));
        control.replyWith([&](const std::string& received) -> std::optional<std::string> {
            // The reply waits until the last block and the closing % are in. The pattern has bare
            // LF ends because the run uses the default framing, although the file has CR LF.
            if (!received.ends_with("N30 M30\n%\n")) return std::nullopt;
            std::vector<std::string> stored = blocks;
            // Index 2 is the N20 block only as long as the % has not been put in front; after the
            // insert below it would be N10.
            if (changed) stored[2] = "N20 G1 Z-41 F200";
            stored.insert(stored.begin(), "%");
            stored.emplace_back("%");
            // The reply differs from what was sent in its line ends and in the blanks around it,
            // so the unchanged case also shows that these do not count as differences.
            return SimulatedControl::programOnLine(stored, "\r\n", 40, 40);
        });
        const ChildOutcome outcome = runProgram(directory, {"--send=" + control.port(), "--verify", "part.sim"});
        if (!changed) {
            EXPECT_EQ(outcome.status, 0) << outcome.errors;
            EXPECT_NE(outcome.output.find("read back the same"), std::string::npos) << outcome.output;
            continue;
        }
        EXPECT_EQ(outcome.status, 1);
        // The line with a minus is the block as sent, the one with a plus the block as read back.
        EXPECT_NE(outcome.output.find("\n-N20 G1 Z-40 F200\n+N20 G1 Z-41 F200\n"), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.errors.find("part.sim read back differs"), std::string::npos) << outcome.errors;
    }
}

TEST(SerialLine, AControlThatNeverAnswersOrFallsSilentEndsTheRunWithAnError) {
    {
        SCOPED_TRACE("a send that waits for a DC1 that never comes");
        TestDirectory directory;
        directory.write("part.sim", "% MPF 1\r\nN10 M30\r\n");
        SimulatedControl control(controlAt(9600));
        const ChildOutcome outcome =
            runProgram(directory, {"--send=" + control.port(), "--wait-for-xon=true", "--timeout=1", "part.sim"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.errors.find("no DC1 within the timeout of 1 s"), std::string::npos) << outcome.errors;
        EXPECT_EQ(control.tally().received, "");
    }
    {
        SCOPED_TRACE("a reception whose control falls silent in the middle");
        TestDirectory directory;
        SimulatedControl control(controlAt(9600));
        const std::string whole =
            SimulatedControl::programOnLine({"%", "% MPF 7", "N10 G0 X1", "N20 G0 X2", "N30 M30", "%"}, "\n", 10, 0);
        // The cut falls right after the end of block N10, so the line goes quiet between two
        // blocks and before any M30.
        control.transmitOnceOpened(whole.substr(0, whole.find("N20")));
        const ChildOutcome outcome = runProgram(directory, {"--receive=" + control.port(), "--timeout=1"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.errors.find("went silent for 1 second before program 1 ended"), std::string::npos)
            << outcome.errors;
        // The header with its number had arrived, yet the unfinished program must not be saved
        // under it.
        EXPECT_FALSE(directory.has("MPF7.sim"));
    }
}

TEST(SerialLine, AnInterruptedSendStopsInTheMiddleAndStillSendsTheTrailer) {
    TestDirectory directory;
    std::string text = "% MPF 1\r\n";
    // The 399 blocks make about 8,700 bytes.
    for (int block = 1; block < 400; ++block) text += "N" + std::to_string(block * 10) + " G1 X10.5 Z-2.5\r\n";
    directory.write("long.sim", text);
    // At 1200 baud the program takes about a minute on the line.
    SimulatedControl control(controlAt(1200));
    ChildRequest request;
    // The timeout command sends SIGINT after 2 seconds. With --preserve-status it passes on the
    // program's own status, here 130 for 128 plus signal 2, where it would otherwise return 124.
    request.arguments = {"timeout",     "--preserve-status",        "-s",          "INT",          "2",
                         CC300_PROGRAM, "--send=" + control.port(), "--baud=1200", "--trailer=10", "long.sim"};
    request.directory = directory.path();
    const ChildOutcome outcome = ChildProcess::run(request);
    EXPECT_EQ(outcome.status, 130) << outcome.errors;
    const std::string trailer(10, '\0');
    ASSERT_TRUE(control.awaitReceived([&](const std::string& got) { return got.ends_with(trailer); }, generous));
    const std::string received = control.tally().received;
    // At 1200 baud and 11 bits a character, 2 seconds carry about 220 characters, far below half
    // of the text, so the bound leaves ample room for characters already buffered.
    EXPECT_LT(received.size(), text.size() / 2);
}

TEST(SerialLine, APortThatDoesNotExistOrIsInUseIsRefused) {
    TestDirectory directory;
    directory.write("part.sim", "% MPF 1\r\nN10 M30\r\n");
    const ChildOutcome missing = runProgram(directory, {"--send=/dev/ttyS-none", "part.sim"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("/dev/ttyS-none: no such port"), std::string::npos) << missing.errors;

    SimulatedControl control(controlAt(9600));
    // Another program holds the port, with the lock the terminal programs take.
    const int holder = ::open(control.port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The lock belongs to this open descriptor, so it must stay open until the program has run.
    // LOCK_NB makes a lock that cannot be had fail the test at once instead of hanging it.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const ChildOutcome inUse = runProgram(directory, {"--send=" + control.port(), "part.sim"});
    ::close(holder);
    EXPECT_EQ(inUse.status, 1);
    EXPECT_NE(inUse.errors.find(control.port() + ": in use by another program"), std::string::npos) << inUse.errors;
    EXPECT_EQ(control.tally().received, "");
}

// Under an 8-bit locale the transfer's messages show names as batch mode
// shows them there: a KOI8-R name in its own bytes, as ls shows it, a
// control byte in it still escaped.
TEST(SerialLine, ShowsNamesInTheCharactersOfAnEightBitLocale) {
    const Koi8rLocale koi8r;
    ASSERT_TRUE(koi8r.made()) << "localedef: " << koi8r.errors();
    const std::string name = "\xc4\xc5\xd4\xc1\xcc\xd8\x01";  // "деталь" in KOI8-R, and a control byte
    // The six letters stay as they are, and the byte 0x01 becomes four characters, a backslash and
    // 001.
    const std::string shown = "\xc4\xc5\xd4\xc1\xcc\xd8\\001";

    TestDirectory directory;
    directory.write(name + ".sim", "% MPF 1\r\nN10 M30\r\n");
    ::mkdir((directory / name).c_str(), 0755);
    SimulatedControl control(controlAt(9600));
    const ChildOutcome sent = runProgram(
        directory, {"--send=" + control.port(), name + ".sim", "missing" + name + ".sim"}, koi8r.environment());
    // The second file does not exist, which alone makes the status 1; the first is still sent and
    // reported.
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.output, shown + ".sim -> " + control.port() + "\n");
    EXPECT_NE(sent.errors.find("missing" + shown + ".sim: "), std::string::npos) << sent.errors;

    // A control of its own: the port the send has set up counts as opened.
    SimulatedControl sender(controlAt(9600));
    sender.transmitOnceOpened(SimulatedControl::programOnLine({"%", "% MPF 2", "N10 M30", "%"}, "\n", 0, 0));
    const ChildOutcome received =
        runProgram(directory, {"--receive=" + sender.port(), "-o", name}, koi8r.environment());
    EXPECT_EQ(received.status, 0) << received.errors;
    // The report names source before target, so the port stands first here and last after a send.
    // The folder given with -o is escaped like a file name.
    EXPECT_EQ(received.output, sender.port() + " -> " + shown + "/MPF2.sim\n");
}

}  // namespace
