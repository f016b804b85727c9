/*
 * Sends a framed program to a scripted control and checks that the sender obeys its handshake. The
 * control collects the bytes written to it and answers through read, first with DC3 (0x13) and
 * later, if allowed, with DC1 (0x11). From its byte counts the tests tell how far the sender ran
 * on after a stop. The other ways a send can end, a timeout and a break, are covered too.
 */
#include "frontends/serial/ProgramSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

namespace {

// A control on a line that takes everything at once: it sends DC3 once
// `stopAfter` bytes have come, and DC1 (unless it never does) when the
// sender has listened to the stop for a while.
class ScriptedControl final : public SerialLine {
public:
    std::size_t stopAfter = 0;  // 0: never stops the line
    bool resumes = true;
    std::string received;
    std::size_t receivedAtStop = 0;
    std::size_t receivedAtResume = 0;  // bytes that had come when the control let the line go

    // Takes everything at once, whatever the limit, so the line itself never slows the sender and
    // a pause can come only from the handshake.
    std::size_t write(std::span<const char> bytes, Milliseconds) override {
        received.append(bytes.data(), bytes.size());
        return bytes.size();
    }
    std::size_t read(std::span<char> into, Milliseconds limit) override {
        // Tested before the resume branch, so that the read which reports the stop does not also
        // count as a quiet one.
        if (stopAfter != 0 && !stopped_ && received.size() >= stopAfter) {
            stopped_ = true;
            receivedAtStop = received.size();
            into[0] = '\x13';
            return 1;
        }
        // The counter moves only while the line is stopped, so DC1 comes on the fourth read after
        // DC3. Clearing stopAfter keeps the control from stopping again at once, as the received
        // size stays above the mark.
        if (stopped_ && resumes && ++quietReads_ > 3) {
            stopped_ = false;
            stopAfter = 0;
            receivedAtResume = received.size();
            into[0] = '\x11';
            return 1;
        }
        // A short sleep keeps a polling sender from spinning, and returning before the limit keeps
        // the tests quick.
        std::this_thread::sleep_for(std::min(limit, Milliseconds(2)));
        return 0;
    }
    std::size_t waitingToGo() override { return 0; }
    void drain(Milliseconds) override {}

private:
    bool stopped_ = false;
    int quietReads_ = 0;
};

class SetBreak final : public BreakFlag {
public:
    bool set = false;
    bool isSet() const override { return set; }
    int exitStatus() const override { return 130; }
    void clear() override { set = false; }
};

// One second is what the test without DC1 has to wait out, and the four trailer bytes are what the
// break test looks for at the end.
SerialProfile fastProfile() {
    SerialProfile profile;
    profile.baud = 115200;
    profile.timeoutSeconds = 1;
    profile.trailer = 4;
    return profile;
}

// The 42 blocks come to well over 400 bytes, so the marks at 50, 60 and 100 bytes all fall inside
// the program.
BlockFraming::Framed framedProgram(const SerialProfile& profile) {
    std::vector<std::string> blocks = {"% MPF 1"};
    for (int number = 1; number <= 40; ++number) blocks.push_back("N" + std::to_string(number * 10) + " G1 X10");
    blocks.emplace_back("M30");
    return BlockFraming::frame(blocks, profile);
}

TEST(ProgramSender, StopsWithinItsFewCharactersOfTheControlsDc3AndGoesOnAtDc1) {
    const SerialProfile profile = fastProfile();
    const BlockFraming::Framed framed = framedProgram(profile);
    ScriptedControl control;
    control.stopAfter = 100;
    ProgramSender sender(control, profile, nullptr);
    const ProgramSender::Outcome outcome = sender.send(framed);
    EXPECT_EQ(outcome.end, ProgramSender::End::Sent);
    EXPECT_EQ(control.received, framed.bytes);
    // Bytes may still arrive after DC3, but no more than the sender lets itself run ahead.
    EXPECT_LE(control.receivedAtResume - control.receivedAtStop, ProgramSender::ahead);
}

TEST(ProgramSender, AControlThatNeverSendsDc1EndsTheSendAfterTheTimeout) {
    const SerialProfile profile = fastProfile();
    ScriptedControl control;
    control.stopAfter = 50;
    control.resumes = false;
    ProgramSender sender(control, profile, nullptr);
    const ProgramSender::Outcome outcome = sender.send(framedProgram(profile));
    EXPECT_EQ(outcome.end, ProgramSender::End::TimedOut);
    EXPECT_EQ(outcome.words, "the control sent no DC1 within the timeout of 1 s: it has stopped answering");
    EXPECT_LT(control.received.size(), 50 + ProgramSender::ahead + 1);
}

TEST(ProgramSender, ABreakStopsTheSendAndTheTrailerStillGoes) {
    const SerialProfile profile = fastProfile();
    const BlockFraming::Framed framed = framedProgram(profile);
    ScriptedControl control;
    SetBreak breaks;
    // The callback receives the count of bytes sent and raises the break from 60 on, in the middle
    // of the blocks.
    ProgramSender sender(control, profile, &breaks, [&](std::size_t sent) { breaks.set = sent >= 60; });
    const ProgramSender::Outcome outcome = sender.send(framed);
    EXPECT_EQ(outcome.end, ProgramSender::End::Interrupted);
    EXPECT_LT(control.received.size(), framed.bytes.size());
    // Framing refuses NUL inside a block, so four NULs at the end of a shortened send can only be
    // the trailer.
    EXPECT_TRUE(control.received.ends_with(std::string(4, '\0')));
}

}  // namespace
