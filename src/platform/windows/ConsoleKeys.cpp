#include "platform/windows/ConsoleKeys.h"

namespace {
// The virtual key codes of the keys that matter here.
constexpr std::uint16_t cancelKey = 0x03;  // VK_CANCEL: Pause held with Ctrl
constexpr std::uint16_t backspaceKey = 0x08;
constexpr std::uint16_t enterKey = 0x0D;
constexpr std::uint16_t shiftKey = 0x10;
constexpr std::uint16_t controlKey = 0x11;
constexpr std::uint16_t altKey = 0x12;
constexpr std::uint16_t capsLockKey = 0x14;
constexpr std::uint16_t escapeKey = 0x1B;
constexpr std::uint16_t leftKey = 0x25;
constexpr std::uint16_t numLockKey = 0x90;
constexpr std::uint16_t scrollLockKey = 0x91;

bool withCtrl(std::uint32_t modifiers) {
    return (modifiers & (ConsoleKeys::leftCtrlPressed | ConsoleKeys::rightCtrlPressed)) != 0;
}

bool isAltWithoutCtrl(std::uint32_t modifiers) {
    const bool alt = (modifiers & (ConsoleKeys::leftAltPressed | ConsoleKeys::rightAltPressed)) != 0;
    return alt && !withCtrl(modifiers);
}
}  // namespace

std::optional<Key> ConsoleKeys::translate(bool keyDown, std::uint16_t virtualKey, char16_t character,
                                          std::uint32_t modifiers) {
    if (!keyDown) return std::nullopt;
    // Alt+x must not type x, nor Alt+Backspace erase: such keys are the
    // operator's commands to something else, and do nothing here.
    const bool typesOrErases =
        (character >= 32 && character <= 126) || character > 127 || character == u'\b' || virtualKey == backspaceKey;
    if (isAltWithoutCtrl(modifiers) && typesOrErases) return Key::of(Key::Kind::Ignored);
    // The control characters that are keys of their own, whatever typed
    // them, as the bytes of a terminal are: Ctrl-H is Backspace, Ctrl-M and
    // Ctrl-J are Enter, Ctrl-[ is Esc.
    switch (character) {
        case u'\b': return Key::of(Key::Kind::Backspace);
        case u'\r':
        case u'\n': return Key::of(Key::Kind::Enter);
        case u'\x1b': return Key::of(Key::Kind::Escape);
        default: break;
    }
    switch (virtualKey) {
        case shiftKey:
        case controlKey:
        case altKey:
        case capsLockKey:
        case numLockKey:
        case scrollLockKey: return std::nullopt;
        case backspaceKey: return Key::of(Key::Kind::Backspace);
        case enterKey: return Key::of(Key::Kind::Enter);
        case escapeKey: return Key::of(Key::Kind::Escape);
        case leftKey: return Key::of(Key::Kind::Left);
        default: break;
    }
    if (character >= 32 && character <= 126) return Key::character(static_cast<std::uint8_t>(character));
    // A letter outside ASCII (Cyrillic, say) is a character the reply cannot
    // hold; the function and other keys type nothing.
    if (character > 127) return Key::of(Key::Kind::Refused);
    return Key::of(Key::Kind::Ignored);
}

bool ConsoleKeys::isBreak(bool keyDown, std::uint16_t virtualKey, std::uint32_t modifiers) {
    return keyDown && virtualKey == cancelKey && withCtrl(modifiers);
}
