#include "core/Escaping.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/CodePage866.h"
#include "core/Utf8.h"

namespace {

enum class Number { Octal, Hex };

// How one backslash form writes a text. A byte it letters is written as a
// backslash and its C letter (\n; the double quote and the backslash
// after a backslash of their own); printable ASCII stands; any other byte
// stands or is written as a number, as the form says.
struct Form {
    std::string_view lettered;
    Number controls;  // the bytes below 32, and 127 unless it stands
    Number high;      // the bytes above 127 that do not stand
    bool deleteStands;
    // Whether a UTF-8 character above 127 that is no C1 control stands.
    bool utf8Stands;
};

// Batch mode's messages. On Windows a backslash separates the folders of a
// name and can be nothing else, so it stands there.
#ifdef _WIN32
constexpr Form nameForm{"\n\t\r", Number::Octal, Number::Hex, false, true};
#else
constexpr Form nameForm{"\n\t\r\\", Number::Octal, Number::Hex, false, true};
#endif
// The program's texts in the warnings.
constexpr Form textForm{"\r\n\t\\", Number::Hex, Number::Hex, false, false};
// GNU diff's C style, inside the quotes. On Windows the names are shown in
// the characters of the report: a character above 127 stands, and a name
// that needs no quotes for another reason keeps its backslashes as they
// are, as they separate its folders.
#ifdef _WIN32
constexpr Form diffForm{"\a\b\t\n\v\f\r\"\\", Number::Octal, Number::Octal, true, true};
constexpr Form bareDiffForm{"\a\b\t\n\v\f\r\"", Number::Octal, Number::Octal, true, true};
#else
constexpr Form diffForm{"\a\b\t\n\v\f\r\"\\", Number::Octal, Number::Octal, true, false};
constexpr const Form& bareDiffForm = diffForm;
#endif

constexpr std::string_view lowerHex = "0123456789abcdef";
constexpr std::string_view upperHex = "0123456789ABCDEF";

char letterOf(char byte) {
    switch (byte) {
        case '\a': return 'a';
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\v': return 'v';
        case '\f': return 'f';
        case '\r': return 'r';
        default: return byte;  // the double quote and the backslash stand for themselves
    }
}

void appendNumber(std::string& into, std::uint8_t byte, Number number) {
    into.push_back('\\');
    if (number == Number::Octal) {
        into.push_back(static_cast<char>('0' + (byte >> 6U)));
        into.push_back(static_cast<char>('0' + ((byte >> 3U) & 7U)));
        into.push_back(static_cast<char>('0' + (byte & 7U)));
    } else {
        into.push_back('x');
        into.push_back(lowerHex[byte >> 4U]);
        into.push_back(lowerHex[byte & 0xFU]);
    }
}

// The length of the UTF-8 character at the start of `rest` that is no C1
// control (U+0080 to U+009F, commands to many terminals), or 0.
std::size_t printableUtf8(std::string_view rest) {
    const std::optional<Utf8::Character> character = Utf8::first(rest);
    if (!character || (character->code >= 0x80 && character->code <= 0x9F)) return 0;
    return character->length;
}

// `eightBit`: the characters of the bytes above 127, those that are one
// stand, in place of the form's UTF-8 rule.
std::string escaped(std::string_view text, const Form& form, const std::array<char32_t, 128>* eightBit = nullptr) {
    std::string written;
    written.reserve(text.size());
    while (!text.empty()) {
        const char byte = text.front();
        const auto value = static_cast<std::uint8_t>(byte);
        std::size_t length = 1;
        if (form.lettered.find(byte) != std::string_view::npos) {
            written.push_back('\\');
            written.push_back(letterOf(byte));
        } else if ((value >= 0x20 && value < 0x7F) || (value == 0x7F && form.deleteStands)) {
            written.push_back(byte);
        } else if (value < 0x80) {
            appendNumber(written, value, form.controls);
        } else if (eightBit != nullptr) {
            if ((*eightBit)[value - 0x80U] != 0) {
                written.push_back(byte);
            } else {
                appendNumber(written, value, form.high);
            }
        } else if (const std::size_t character = form.utf8Stands ? printableUtf8(text) : 0; character > 0) {
            written.append(text.substr(0, character));
            length = character;
        } else {
            appendNumber(written, value, form.high);
        }
        text.remove_prefix(length);
    }
    return written;
}

}  // namespace

std::string Escaping::shownName(std::string_view name, const NameCharacters& characters) {
    // An empty name is still seen in a message.
    if (name.empty()) return "''";
    return escaped(name, nameForm, characters.eightBit ? &*characters.eightBit : nullptr);
}

std::optional<std::string> Escaping::programCharacter(unsigned char byte, const NameCharacters& characters) {
    const std::string_view glyph = CodePage866::utf8[byte];
    if (!characters.eightBit) return std::string(glyph);
    const char32_t code = Utf8::first(glyph)->code;
    const auto& set = *characters.eightBit;
    const auto found = std::find(set.begin(), set.end(), code);
    if (found == set.end()) return std::nullopt;
    return std::string(1, static_cast<char>(0x80 + (found - set.begin())));
}

std::string Escaping::shownText(std::string_view text, const NameCharacters& characters) {
    constexpr auto hexValue = [](char digit) {
        return digit >= 'a' && digit <= 'f' ? digit - 'a' + 10 : digit >= '0' && digit <= '9' ? digit - '0' : -1;
    };
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\' || at + 1 == text.size()) {
            shown.push_back(text[at]);
            continue;
        }
        // An escape: a lettered one (\\ among them) stands as it is.
        const bool byte =
            text[at + 1] == 'x' && at + 3 < text.size() && hexValue(text[at + 2]) >= 8 && hexValue(text[at + 3]) >= 0;
        if (byte) {
            const auto value = static_cast<unsigned char>(hexValue(text[at + 2]) * 16 + hexValue(text[at + 3]));
            if (const std::optional<std::string> character = programCharacter(value, characters)) {
                shown += *character;
                at += 3;
                continue;
            }
        }
        shown.append(text.substr(at, byte ? 4 : 2));
        at += byte ? 3 : 1;
    }
    return shown;
}

std::string Escaping::quoted(std::string_view text) {
    return "'" + escaped(text, textForm) + "'";
}

std::string Escaping::diffName(std::string_view name) {
    // Without the quotes a blank would end the name; a name with neither
    // blanks nor escapes needs none.
    if (escaped(name, bareDiffForm) == name && name.find(' ') == std::string_view::npos) return std::string(name);
    return '"' + escaped(name, diffForm) + '"';
}

std::string Escaping::uriReference(std::string_view name) {
    std::string path(name);
#ifdef _WIN32
    // A long name (\\?\C:\..., \\?\UNC\server\share\...) or a device
    // name (\\.\C:\...) is the name after its prefix.
    if (path.size() > 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
        (path[2] == '?' || path[2] == '.') && (path[3] == '\\' || path[3] == '/')) {
        path.erase(0, 4);
        const bool unc = path.size() > 4 && (path[0] == 'U' || path[0] == 'u') && (path[1] == 'N' || path[1] == 'n') &&
                         (path[2] == 'C' || path[2] == 'c') && (path[3] == '\\' || path[3] == '/');
        if (unc) path.replace(0, 4, "\\\\");
    }
    for (char& byte : path) {
        if (byte == '\\') byte = '/';
    }
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // \\server\share\... is the file's address on that server.
    const bool share = path.starts_with("//");
#else
    // Elsewhere a backslash and a colon are characters of a name like any
    // other: A:PART.ISO is a file of the current folder.
    constexpr bool drive = false;
    constexpr bool share = false;
#endif
    std::string uri;
    if (share) {
        uri = "file:";
    } else if (path.starts_with('/')) {
        uri = "file://";
    } else if (drive) {
        uri = "file:///";
    }
    for (std::size_t at = 0; at < path.size(); ++at) {
        const auto byte = static_cast<std::uint8_t>(path[at]);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                           byte == '/' || (drive && at == 1);
        if (plain) {
            uri.push_back(static_cast<char>(byte));
        } else {
            uri.push_back('%');
            uri.push_back(upperHex[byte >> 4U]);
            uri.push_back(upperHex[byte & 0xFU]);
        }
    }
    return uri;
}
