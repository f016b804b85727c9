#pragma once

#include <cstdint>
#include <optional>

#include "frontends/dialogue/Key.h"

// What the reply reader makes of one console key event: a key going down
// with its virtual key code, the UTF-16 character it types (0 for none) and
// the state of the modifier keys as the console reports it.
// Characters 32 to 126 are themselves, whatever key typed them, and so are
// the characters BS (Ctrl-H too: Backspace), CR and LF (Enter) and ESC, as
// in a terminal's bytes; Backspace, the left arrow, Esc and Enter are also
// known by their virtual keys (wine gives Esc the character 0); every other
// key that goes down is Ignored. A printable key or Backspace held with Alt
// is Ignored too, as the terminal's Alt keys are; with Ctrl as well it is
// AltGr, which types characters such as @ on many keyboards, and counts as
// the character it types. The keypad is the keys it shows: its digits and
// signs are characters, its Enter is Enter. A key going up, or a modifier
// key alone, is no key at all.
namespace ConsoleKeys {

// The flags of the console's modifier state that matter here.
constexpr std::uint32_t rightAltPressed = 0x0001;
constexpr std::uint32_t leftAltPressed = 0x0002;
constexpr std::uint32_t rightCtrlPressed = 0x0004;
constexpr std::uint32_t leftCtrlPressed = 0x0008;

std::optional<Key> translate(bool keyDown, std::uint16_t virtualKey, char16_t character, std::uint32_t modifiers);

// Whether the key event is Ctrl-Break going down (VK_CANCEL with Ctrl), the
// break key. Windows raises the break event for it and passes no key, but
// wine passes it as a key and raises nothing: read as a key, it is the
// break all the same.
bool isBreak(bool keyDown, std::uint16_t virtualKey, std::uint32_t modifiers);

}  // namespace ConsoleKeys
