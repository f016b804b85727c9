#include "report/ShownName.h"

#include <array>
#include <cstdint>

namespace {

#ifdef _WIN32
// On Windows a backslash separates the folders of a name and can be nothing
// else, so it is shown as it is.
constexpr bool backslashEscaped = false;
#else
constexpr bool backslashEscaped = true;
#endif

void appendEscape(std::string& into, char letter, unsigned value, int digits, int base) {
    static constexpr std::string_view digitsOf = "0123456789abcdef";
    into.push_back('\\');
    if (letter != 0) into.push_back(letter);
    std::array<char, 3> text{};
    for (int at = digits - 1; at >= 0; --at) {
        text[static_cast<std::size_t>(at)] = digitsOf[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    }
    into.append(text.data(), static_cast<std::size_t>(digits));
}

// The length of the well-formed UTF-8 character at the start of `rest`
// that is not a control character, or 0.
std::size_t printableCharacter(std::string_view rest) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(rest[at]); };
    const auto continues = [&](std::size_t at) { return at < rest.size() && (byte(at) & 0xC0) == 0x80; };
    const std::uint8_t lead = byte(0);
    // The backslash starts the escapes, so it is one itself.
    if (lead >= 0x20 && lead < 0x7F && (lead != '\\' || !backslashEscaped)) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        // U+0080 to U+009F are the C1 controls, commands to many terminals.
        if (!continues(1) || (lead == 0xC2 && byte(1) < 0xA0)) return 0;
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continues(1) || !continues(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
        if (lead == 0xED && byte(1) > 0x9F) return 0;  // surrogate halves
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continues(1) || !continues(2) || !continues(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
        if (lead == 0xF4 && byte(1) > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::string ShownName::of(std::string_view name) {
    // An empty name is still seen in a message.
    if (name.empty()) return "''";
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        const std::size_t length = printableCharacter(name);
        if (length > 0) {
            shown.append(name.substr(0, length));
            name.remove_prefix(length);
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(name.front());
        name.remove_prefix(1);
        switch (byte) {
            case '\n': shown += "\\n"; break;
            case '\t': shown += "\\t"; break;
            case '\r': shown += "\\r"; break;
            case '\\': shown += "\\\\"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    appendEscape(shown, 0, byte, 3, 8);
                } else {
                    appendEscape(shown, 'x', byte, 2, 16);
                }
        }
    }
    return shown;
}
