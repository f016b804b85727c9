#pragma once

#include <cstdint>
#include <optional>

#include "frontends/dialogue/Key.h"

// What the reply reader makes of one console key event: a key going down
// with its virtual key code and the UTF-16 character it types (0 for none).
// Characters 32 to 126 are themselves, whatever key typed them, and so are
// the characters BS (Ctrl-H too: Backspace), CR and LF (Enter) and ESC, as
// in a terminal's bytes; Backspace, the left arrow, Esc and Enter are also
// known by their virtual keys (wine gives Esc the character 0); every other
// key that goes down is Ignored. A key going up, or a modifier key alone,
// is no key at all.
namespace ConsoleKeys {

std::optional<Key> translate(bool keyDown, std::uint16_t virtualKey, char16_t character);

}  // namespace ConsoleKeys
