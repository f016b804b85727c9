#include "core/Utf8.h"

#include <cstdint>

std::optional<Utf8::Character> Utf8::first(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return Character{lead, 1};
    // The length, the bits the lead byte gives, and the range the second
    // byte must lie in so that the form is neither overlong, nor a
    // surrogate half, nor beyond U+10FFFF.
    std::size_t length = 0;
    char32_t code = 0;
    std::uint8_t lowest = 0x80;
    std::uint8_t highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0FU;
        if (lead == 0xE0) lowest = 0xA0;
        if (lead == 0xED) highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07U;
        if (lead == 0xF0) lowest = 0x90;
        if (lead == 0xF4) highest = 0x8F;
    } else {
        return std::nullopt;
    }
    if (text.size() < length || byte(1) < lowest || byte(1) > highest) return std::nullopt;
    for (std::size_t at = 1; at < length; ++at) {
        if ((byte(at) & 0xC0U) != 0x80) return std::nullopt;
        code = (code << 6U) | (byte(at) & 0x3FU);
    }
    return Character{code, length};
}
