/*
 * Checks two decisions taken from the fields of one console key event: which key it becomes, if it
 * becomes one, and whether it is the break. Each decision has its own table of events, and one
 * test walks each table and hands its rows to the function under test. The tests keep nothing
 * between rows, so their order does not matter. The tables meet at Ctrl-C, which is an ignored key
 * in the first and no break in the second.
 */
#include "platform/windows/ConsoleKeys.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* what;
    bool keyDown;
    std::uint16_t virtualKey;
    char16_t character;
    // Empty means that the event is no key at all, as for a release or Shift alone. Ignored and
    // Refused are keys all the same and must come back as such.
    std::optional<Key> expected;
    std::uint32_t modifiers = 0;
};

constexpr std::uint32_t leftAlt = ConsoleKeys::leftAltPressed;
// AltGr, as Windows reports it: the right Alt and the left Ctrl.
constexpr std::uint32_t altGr = ConsoleKeys::rightAltPressed | ConsoleKeys::leftCtrlPressed;

// Neither field alone settles the key. Ctrl-H carries virtual key 'H' and is Backspace by its
// character, while the left arrow carries character 0 and is known by 0x25. Alt turns a typed
// character into an ignored key, but the right Alt together with the left Ctrl leaves '@' a
// character, and Left stays Left under Alt.
const KeyCase keyCases[] = {
    {"a letter", true, 'A', u'a', Key::character('a')},
    {"a blank", true, 0x20, u' ', Key::character(' ')},
    {"a tilde, the last printable", true, 0xC0, u'~', Key::character('~')},
    {"a character typed with no virtual key", true, 0, u'x', Key::character('x')},
    {"Backspace", true, 0x08, u'\b', Key::of(Key::Kind::Backspace)},
    {"the left arrow", true, 0x25, 0, Key::of(Key::Kind::Left)},
    {"Esc as wine sends it", true, 0x1B, 0, Key::of(Key::Kind::Escape)},
    {"Esc as Windows sends it", true, 0x1B, 0x1B, Key::of(Key::Kind::Escape)},
    {"Enter", true, 0x0D, u'\r', Key::of(Key::Kind::Enter)},
    {"Ctrl-H, the character BS", true, 'H', u'\b', Key::of(Key::Kind::Backspace)},
    {"Ctrl-M, the character CR", true, 'M', u'\r', Key::of(Key::Kind::Enter)},
    {"Ctrl-J, the character LF", true, 'J', u'\n', Key::of(Key::Kind::Enter)},
    {"Ctrl-[, the character ESC", true, 0xDB, 0x1B, Key::of(Key::Kind::Escape)},
    {"a Cyrillic letter", true, 'F', u'а', Key::of(Key::Kind::Refused)},
    {"a non-ASCII key under wine", true, 0, u'é', Key::of(Key::Kind::Refused)},
    {"DEL", true, 0x2E, 127, Key::of(Key::Kind::Ignored)},
    {"Ctrl-C as a character", true, 'C', 3, Key::of(Key::Kind::Ignored)},
    {"the right arrow", true, 0x27, 0, Key::of(Key::Kind::Ignored)},
    {"F1", true, 0x70, 0, Key::of(Key::Kind::Ignored)},
    {"a key going up", false, 'A', u'a', std::nullopt},
    {"Enter going up", false, 0x0D, u'\r', std::nullopt},
    {"Shift alone", true, 0x10, 0, std::nullopt},
    {"Ctrl alone", true, 0x11, 0, std::nullopt},
    {"Alt alone", true, 0x12, 0, std::nullopt},
    {"Alt with a letter", true, 'X', u'x', Key::of(Key::Kind::Ignored), leftAlt},
    {"the right Alt with a digit", true, '1', u'1', Key::of(Key::Kind::Ignored), ConsoleKeys::rightAltPressed},
    {"Alt with Backspace", true, 0x08, u'\b', Key::of(Key::Kind::Ignored), leftAlt},
    {"Alt with the left arrow is still Left", true, 0x25, 0, Key::of(Key::Kind::Left), leftAlt},
    {"AltGr typing @", true, 'Q', u'@', Key::character('@'), altGr},
    {"keypad Enter", true, 0x0D, u'\r', Key::of(Key::Kind::Enter)},
    {"keypad digit", true, 0x67, u'7', Key::character('7')},
    {"keypad plus", true, 0x6B, u'+', Key::character('+')},
    {"keypad full stop", true, 0x6E, u'.', Key::character('.')},
};

TEST(ConsoleKeysTest, EachEventBecomesItsKey) {
    for (const KeyCase& c : keyCases) {
        EXPECT_EQ(ConsoleKeys::translate(c.keyDown, c.virtualKey, c.character, c.modifiers), c.expected) << c.what;
    }
}

struct BreakCase {
    const char* what;
    bool keyDown;
    std::uint16_t virtualKey;
    std::uint32_t modifiers;
    bool isBreak;
};

// A break needs three things at once: the key going down, virtual key 0x03 and a Ctrl of either
// side. The rows that expect false each lack one of them.
const BreakCase breakCases[] = {
    {"Ctrl-Break as wine sends it", true, 0x03, ConsoleKeys::leftCtrlPressed, true},
    {"with the right Ctrl", true, 0x03, ConsoleKeys::rightCtrlPressed, true},
    {"going up", false, 0x03, ConsoleKeys::leftCtrlPressed, false},
    {"VK_CANCEL without Ctrl", true, 0x03, 0, false},
    {"Pause with Ctrl", true, 0x13, ConsoleKeys::leftCtrlPressed, false},
    {"Ctrl-C", true, 'C', ConsoleKeys::leftCtrlPressed, false},
};

TEST(ConsoleKeysTest, CtrlBreakReadAsAKeyIsTheBreak) {
    for (const BreakCase& c : breakCases) {
        EXPECT_EQ(ConsoleKeys::isBreak(c.keyDown, c.virtualKey, c.modifiers), c.isBreak) << c.what;
    }
}

}  // namespace
