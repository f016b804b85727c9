#include "platform/windows/ConsoleBreak.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/windows/ConsoleKeyboard.h"

namespace {

// The events the console hands to the break handler; a close would hold the
// handler's thread, so only the keys are sent here.
TEST(ConsoleBreakTest, CtrlCAndCtrlBreakSetTheFlagAndWakeTheKeyWait) {
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        ConsoleBreak flag;
        flag.install();
        EXPECT_FALSE(flag.isSet());
        EXPECT_EQ(flag.exitStatus(), 0);
        EXPECT_EQ(::WaitForSingleObject(flag.wakeEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

        EXPECT_TRUE(ConsoleBreak::onControl(event));
        EXPECT_TRUE(flag.isSet());
        EXPECT_EQ(flag.exitStatus(), ConsoleBreak::interruptedStatus);
        EXPECT_EQ(::WaitForSingleObject(flag.wakeEvent(), 0), WAIT_OBJECT_0);

        flag.clear();
        EXPECT_FALSE(flag.isSet());
        EXPECT_EQ(::WaitForSingleObject(flag.wakeEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
}

TEST(ConsoleBreakTest, OtherEventsAreLeftToTheNextHandler) {
    ConsoleBreak flag;
    EXPECT_FALSE(ConsoleBreak::onControl(99));
    EXPECT_FALSE(flag.isSet());
}

TEST(ConsoleBreakTest, TheStatusIsWindowsOwnForAProgramEndedByCtrlC) {
    EXPECT_EQ(static_cast<unsigned>(ConsoleBreak::interruptedStatus), 0xC000013AU);
}

// Keys from a pipe: its bytes, one key each.
class PipedKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(::CreatePipe(&reading, &writing, nullptr, 0)); }
    void TearDown() override {
        ::CloseHandle(reading);
        if (writing != nullptr) ::CloseHandle(writing);
    }
    void type(std::string_view bytes) {
        DWORD put = 0;
        ASSERT_TRUE(::WriteFile(writing, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    }
    void endInput() {
        ::CloseHandle(writing);
        writing = nullptr;
    }

    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    ConsoleBreak flag;
};

TEST_F(PipedKeyboardTest, BytesAreKeysAndTheEndOfThePipeIsTheEndOfInput) {
    ConsoleKeyboard keyboard(reading, flag.wakeEvent(), flag);
    EXPECT_FALSE(keyboard.isConsole());
    // The bytes are read by the terminal's key decoder: ESC [ D is the left
    // arrow, a UTF-8 character is one refused key, an ESC that nothing
    // follows is Esc.
    type("a~\r\nb\n\r\x7f\b\x01\x1b[D\xd0\xb4\x1b");
    endInput();
    const Key expected[] = {
        Key::character('a'),
        Key::character('~'),
        Key::of(Key::Kind::Enter),
        Key::character('b'),
        Key::of(Key::Kind::Enter),
        Key::of(Key::Kind::Enter),
        Key::of(Key::Kind::Backspace),
        Key::of(Key::Kind::Backspace),
        Key::of(Key::Kind::Ignored),
        Key::of(Key::Kind::Left),
        Key::of(Key::Kind::Refused),
        Key::of(Key::Kind::Escape),
        Key::of(Key::Kind::EndOfInput),
        Key::of(Key::Kind::EndOfInput),
    };
    for (const Key& key : expected) EXPECT_EQ(keyboard.waitKey(), key);
}

TEST_F(PipedKeyboardTest, AWaitOnAnOpenPipeEndsByABreakOrAfterALoneEsc) {
    ConsoleKeyboard keyboard(reading, flag.wakeEvent(), flag);
    // An ESC that nothing follows, with the writer still there, is Esc
    // once the gap of a sequence has passed.
    type("\x1b");
    EXPECT_EQ(keyboard.waitKey(), Key::of(Key::Kind::Escape));
    // Nothing to read and no end: the break ends the wait.
    std::thread breaking([] {
        ::Sleep(50);
        ConsoleBreak::onControl(CTRL_C_EVENT);
    });
    EXPECT_EQ(keyboard.waitKey(), Key::of(Key::Kind::Interrupted));
    breaking.join();
}

TEST_F(PipedKeyboardTest, ARecordedBreakComesBeforeKeysTypedAhead) {
    ConsoleKeyboard keyboard(reading, flag.wakeEvent(), flag);
    type("abc");
    ConsoleBreak::onControl(CTRL_C_EVENT);
    EXPECT_EQ(keyboard.waitKey(), Key::of(Key::Kind::Interrupted));
}

}  // namespace
