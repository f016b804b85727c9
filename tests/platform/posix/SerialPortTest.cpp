// The sender, the receiver and the port of the system together, against a
// simulated control on a pseudo-terminal pair. The runs are made long by
// the control's slow line and slow storing, never by the machine; the
// limits are generous.
#include "platform/posix/SerialPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frontends/serial/BlockFraming.h"
#include "frontends/serial/ProgramReceiver.h"
#include "frontends/serial/ProgramSender.h"
#include "support/posix/SimulatedControl.h"

namespace {

using namespace std::chrono_literals;

// Bounds each wait for the control, so that missing bytes fail the test instead of hanging it.
constexpr auto generous = 60s;

class ThreadBreak final : public BreakFlag {
public:
    // Atomic, because a second thread sets it while the sending thread may be reading it.
    std::atomic<bool> set{false};
    bool isSet() const override { return set; }
    // 128 + 2, the status a shell reports for a program ended by SIGINT.
    int exitStatus() const override { return 130; }
    void clear() override { set = false; }
};

// A program of `count` blocks of the 850.
std::vector<std::string> program(std::size_t count) {
    // The opening and closing blocks stand around count - 1 numbered ones: program(3) gives "% MPF
    // 1001", "N10 G1 X1.5 F200", "N20 G1 X2.5 F200" and "N99999 M30". The remainder by 97 keeps X
    // at 96.5 or below however long the program is.
    std::vector<std::string> blocks = {"% MPF 1001"};
    for (std::size_t number = 1; number < count; ++number) {
        blocks.push_back("N" + std::to_string(number * 10) + " G1 X" + std::to_string(number % 97) + ".5 F200");
    }
    blocks.emplace_back("N99999 M30");
    return blocks;
}

// The control must run at the pace of the port's profile. With its start bit, a character of 7
// data bits, parity and 2 stop bits takes 11 bits, so 9600 baud carries about 872 characters a
// second.
SimulatedControl::Settings controlFor(const SerialProfile& profile) {
    SimulatedControl::Settings settings;
    settings.baud = profile.baud;
    settings.bitsPerCharacter = profile.bitsPerCharacter();
    return settings;
}

// The size is captured by value, so the predicate does not depend on the caller's variable. It
// accepts more bytes than asked for; tests that need the exact bytes compare them after the wait.
auto hasAtLeast(std::size_t size) {
    return [size](const std::string& received) { return received.size() >= size; };
}

struct Framing {
    const char* name;
    SerialProfile profile;
    std::string controlsBlockEnd;  // what the control ends its blocks with when it sends
};

// Each framing pairs the profile's block end with the other one from the control: LF is sent and
// CR LF received, then the reverse. The receiver must therefore take either end, whatever its own
// profile says.
std::vector<Framing> framings() {
    SerialProfile iso;  // 7 data bits, even parity, 2 stop bits, LF
    SerialProfile eightBits;
    eightBits.baud = 19200;
    eightBits.dataBits = 8;
    eightBits.parity = SerialProfile::Parity::None;
    eightBits.stopBits = 1;
    eightBits.blockEnd = SerialProfile::BlockEnd::CrLf;
    eightBits.leader = 20;
    eightBits.trailer = 12;
    return {{"7E2 with LF", iso, "\r\n"}, {"8N1 with CR LF, leader and trailer", eightBits, "\n"}};
}

// Each direction has its own scope with a new control and port, so nothing left from the sending
// can reach the receiver. The line is declared after the control and is therefore closed before
// the control goes.
TEST(SerialLineOnPty, SendsAndReceivesAProgramWholeInEachFraming) {
    const std::vector<std::string> blocks = program(40);
    for (const Framing& framing : framings()) {
        SCOPED_TRACE(framing.name);
        const SerialProfile& profile = framing.profile;
        {
            SimulatedControl control(controlFor(profile));
            const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
            const BlockFraming::Framed framed = BlockFraming::frame(blocks, profile);
            const ProgramSender::Outcome sent = ProgramSender(*line, profile, nullptr).send(framed);
            EXPECT_EQ(sent.end, ProgramSender::End::Sent) << sent.words;
            // Bytes may still be on the simulated slow line when send returns, so the tally is
            // read only once the full length has arrived.
            ASSERT_TRUE(control.awaitReceived(hasAtLeast(framed.bytes.size()), generous));
            const SimulatedControl::Tally tally = control.tally();
            EXPECT_EQ(tally.received, framed.bytes);
            const SimulatedControl::Framing seen =
                SimulatedControl::framingOf(tally.received, profile.blockEndText(), profile.dataBits == 7);
            EXPECT_EQ(seen.problems, std::vector<std::string>{});
            EXPECT_EQ(seen.leader, profile.leader);
            EXPECT_EQ(seen.trailer, profile.trailer);
            std::vector<std::string> expected = blocks;
            // Framing adds the closing "%" itself: the program's 41 blocks arrive as 42.
            expected.emplace_back("%");
            EXPECT_EQ(seen.blocks, expected);
        }
        {
            SimulatedControl control(controlFor(profile));
            const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
            // Here the test adds the "%" by hand. The receiver takes it as the end mark, so it
            // sets ended and does not appear among the received blocks.
            std::vector<std::string> onLine = blocks;
            onLine.emplace_back("%");
            control.transmit(SimulatedControl::programOnLine(onLine, framing.controlsBlockEnd, 30, 30));
            const ProgramReceiver::Outcome got = ProgramReceiver(*line, profile, nullptr).receive();
            EXPECT_EQ(got.end, ProgramReceiver::End::Complete);
            ASSERT_EQ(got.programs.size(), 1U);
            EXPECT_EQ(got.programs[0].blocks, blocks);
            EXPECT_TRUE(got.programs[0].ended);
        }
    }
}

// A control that stores slower than the line brings it stops it again and
// again; after each DC3 the sender must hold within its few characters. The
// control stores at most 600 characters a second, so that even a sender on
// a machine busy with other work fills its buffer again and again.
TEST(SerialLineOnPty, TheSenderHoldsWithinTheSkidOfEveryStopAtEveryRate) {
    struct Rate {
        unsigned baud;
        unsigned storeRate;
    };
    // Each line is faster than the storing: at 11 bits a character, 9600 baud brings about 872
    // characters a second against 220 stored, and 115200 baud about 10470 against 600.
    for (const Rate rate : {Rate{9600, 220}, Rate{19200, 440}, Rate{38400, 600}, Rate{115200, 600}}) {
        SCOPED_TRACE(rate.baud);
        SerialProfile profile;
        profile.baud = rate.baud;
        SimulatedControl::Settings settings = controlFor(profile);
        settings.storeRate = rate.storeRate;
        SimulatedControl control(settings);
        const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
        const BlockFraming::Framed framed = BlockFraming::frame(program(50), profile);
        // Guards the test's own premise: a short program might end before the control's buffer has
        // filled often enough. The 51 blocks hold 884 characters, and their block ends take the
        // total past 900.
        ASSERT_GT(framed.bytes.size(), 900U);
        const ProgramSender::Outcome sent = ProgramSender(*line, profile, nullptr).send(framed);
        EXPECT_EQ(sent.end, ProgramSender::End::Sent) << sent.words;
        ASSERT_TRUE(control.awaitReceived(hasAtLeast(framed.bytes.size()), generous));
        const SimulatedControl::Tally tally = control.tally();
        EXPECT_EQ(tally.received, framed.bytes);
        // Without this the two checks below could pass simply because the control never had to
        // stop the sender.
        EXPECT_GE(tally.stops, 3U);
        EXPECT_EQ(tally.overrun, 0U) << "most bytes after one DC3: " << tally.mostAfterStop;
        EXPECT_EQ(tally.lost, 0U);
    }
}

TEST(SerialLineOnPty, AControlThatNeverSendsDc1EndsTheSendAfterTheTimeout) {
    SerialProfile profile;
    profile.timeoutSeconds = 1;
    // Framed once for both parts; only waitForXon changes between them.
    const BlockFraming::Framed framed = BlockFraming::frame(program(25), profile);
    {
        SCOPED_TRACE("the first byte waits for a DC1 that never comes");
        profile.waitForXon = true;
        SimulatedControl control(controlFor(profile));
        const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
        const ProgramSender::Outcome sent = ProgramSender(*line, profile, nullptr).send(framed);
        EXPECT_EQ(sent.end, ProgramSender::End::TimedOut);
        EXPECT_NE(sent.words.find("no DC1"), std::string::npos) << sent.words;
        EXPECT_EQ(control.tally().received, "");
    }
    {
        SCOPED_TRACE("a DC3 in the middle and no DC1 after it");
        // Switched off again, so that the sender starts at once and the timeout can only come from
        // the stop in the middle.
        profile.waitForXon = false;
        SimulatedControl::Settings settings = controlFor(profile);
        settings.storeRate = 300;
        // The control sends its DC3 when it fills up but no DC1 afterwards, which is why exactly
        // one stop is expected below.
        settings.answers = false;
        SimulatedControl control(settings);
        const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
        const ProgramSender::Outcome sent = ProgramSender(*line, profile, nullptr).send(framed);
        EXPECT_EQ(sent.end, ProgramSender::End::TimedOut);
        const SimulatedControl::Tally tally = control.tally();
        EXPECT_EQ(tally.stops, 1U);
        // Fewer bytes than the whole program show that the send ended at the stop and not after
        // the last block.
        EXPECT_LT(tally.received.size(), framed.bytes.size());
        EXPECT_EQ(tally.overrun, 0U);
    }
}

TEST(SerialLineOnPty, WhenTheControlGreetsTheFirstByteGoesAfterItsDc1) {
    SerialProfile profile;
    profile.waitForXon = true;
    // Far longer than the one second of the timeout test, so that a slow machine does not time out
    // before the greeting arrives. With the same waitForXon and no greeting, the send would end as
    // TimedOut.
    profile.timeoutSeconds = 30;
    SimulatedControl::Settings settings = controlFor(profile);
    settings.greets = true;
    SimulatedControl control(settings);
    const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
    const BlockFraming::Framed framed = BlockFraming::frame(program(3), profile);
    EXPECT_EQ(ProgramSender(*line, profile, nullptr).send(framed).end, ProgramSender::End::Sent);
    EXPECT_TRUE(control.awaitReceived(hasAtLeast(framed.bytes.size()), generous));
}

TEST(SerialLineOnPty, ABreakInTheMiddleStopsTheSendAndStillSendsTheTrailer) {
    SerialProfile profile;
    profile.baud = 2400;  // about 200 characters a second: the break comes well before the end
    profile.trailer = 10;
    SimulatedControl control(controlFor(profile));
    const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
    const BlockFraming::Framed framed = BlockFraming::frame(program(200), profile);
    ThreadBreak breaks;
    // Waiting for 100 characters puts the break inside the program: at 2400 baud they take about
    // half a second, while the whole of some 3900 bytes would take about 18.
    std::thread breaker([&] {
        control.awaitReceived(hasAtLeast(100), generous);
        breaks.set = true;
    });
    const ProgramSender::Outcome sent = ProgramSender(*line, profile, &breaks).send(framed);
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the process.
    breaker.join();
    EXPECT_EQ(sent.end, ProgramSender::End::Interrupted);
    const std::string trailer(10, '\0');
    // The length at which the break takes effect varies from run to run, so the wait looks for the
    // ten NULs at the end and not for a size.
    ASSERT_TRUE(control.awaitReceived([&](const std::string& got) { return got.ends_with(trailer); }, generous));
    const std::string received = control.tally().received;
    EXPECT_LT(received.size(), framed.bytes.size() / 2);
    const std::string text = received.substr(0, received.size() - trailer.size());
    // What came before the trailer must be an exact beginning of the framed program, with nothing
    // skipped or altered; it need not end at a block's end.
    EXPECT_EQ(framed.bytes.substr(0, text.size()), text);
}

TEST(SerialLineOnPty, AControlThatFallsSilentInTheMiddleEndsTheReceptionWithAnUnendedProgram) {
    SerialProfile profile;
    profile.timeoutSeconds = 1;
    SimulatedControl control(controlFor(profile));
    const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
    const std::string whole = SimulatedControl::programOnLine(program(20), "\n", 10, 0);
    // Half of the transmission leaves out the closing "%", so only the silence of one second can
    // end the reception. What came until then is still handed over as a program, marked as not
    // ended.
    control.transmit(whole.substr(0, whole.size() / 2));
    const ProgramReceiver::Outcome got = ProgramReceiver(*line, profile, nullptr).receive();
    EXPECT_EQ(got.end, ProgramReceiver::End::Silent);
    ASSERT_EQ(got.programs.size(), 1U);
    EXPECT_FALSE(got.programs[0].ended);
}

TEST(SerialLineOnPty, ReceivesSeveralProgramsOfOneTransmission) {
    SerialProfile profile;
    SimulatedControl control(controlFor(profile));
    const std::unique_ptr<SerialLine> line = SerialPort::open(control.port(), profile);
    const std::vector<std::string> cc300 = {"DFS,P1001,A,", "N10 G0 X10", "N20 M30"};
    const std::vector<std::string> siemens = {"% MPF 1002", "N10 G0 X10", "N20 M30"};
    // No bare "%" stands between the two programs. The receiver has to split them at "% MPF 1002",
    // which belongs to the second program and must not become the last block of the first.
    std::vector<std::string> onLine = {"%"};
    onLine.insert(onLine.end(), cc300.begin(), cc300.end());
    onLine.insert(onLine.end(), siemens.begin(), siemens.end());
    onLine.emplace_back("%");
    control.transmit(SimulatedControl::programOnLine(onLine, "\r\n", 40, 40));
    const ProgramReceiver::Outcome got = ProgramReceiver(*line, profile, nullptr).receive();
    EXPECT_EQ(got.end, ProgramReceiver::End::Complete);
    ASSERT_EQ(got.programs.size(), 2U);
    EXPECT_EQ(got.programs[0].blocks.back(), "N20 M30");
    EXPECT_EQ(got.programs[1].blocks, siemens);
}

TEST(SerialLineOnPty, APortThatIsMissingOrInUseOrNoTerminalIsRefusedInWords) {
    const SerialProfile profile;
    // The return type is spelled out so that the words are copied into a string before the
    // exception object is gone.
    const auto refusal = [&](const std::string& name) -> std::string {
        try {
            SerialPort::open(name, profile);
        } catch (const SerialLine::Failure& failure) {
            return failure.what();
        }
        return "opened";
    };
    SimulatedControl control(controlFor(profile));
    // Kept open to the end of the test: the next check needs the port to be in use.
    const std::unique_ptr<SerialLine> held = SerialPort::open(control.port(), profile);
    EXPECT_EQ(refusal(control.port()), "in use by another program");
    EXPECT_EQ(refusal("/dev/ttyS-none"), "no such port");
    // This path exists and can be opened, but it is no terminal, so it is refused for another
    // reason than the missing port.
    EXPECT_EQ(refusal("/dev/null"), "not a serial port");
    SerialProfile odd = profile;
    odd.baud = 12345;
    // A second control, because the first one's port is still held and would be refused as in use
    // before its rate mattered.
    SimulatedControl other(controlFor(profile));
    try {
        SerialPort::open(other.port(), odd);
        ADD_FAILURE() << "opened at 12345 baud";
    } catch (const SerialLine::Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "the port cannot be set to 12345 baud");
    }
}

}  // namespace
