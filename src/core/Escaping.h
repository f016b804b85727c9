#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Every form in which the program writes a name or a text whose bytes
// cannot all stand as they are, side by side: in batch mode's messages and
// reports, in the texts of the warnings, in the "---" and "+++" lines of a
// diff and in a SARIF log. The backslash forms share their escapes: a
// letter where C has one (\n, \t), otherwise the byte's value in octal
// (\033) or in hex (\xff), each form saying which bytes take which.
namespace Escaping {

// The characters in which the user's terminal shows a name's bytes above
// 127, and a program's text, as the platform reads them from the locale:
// well-formed UTF-8 (no set of its own), or an 8-bit character set, and
// then the printable character (as a Unicode code) that each of those
// bytes is in it, 0 for none (entry 0 for byte 128).
struct NameCharacters {
    std::optional<std::array<char32_t, 128>> eightBit;
};

// A file name as batch mode shows it in its messages: every byte that a
// terminal could take for a command (bytes below 32, 127, the C1 controls)
// and every byte above 127 that the terminal's characters do not show (in
// UTF-8, one that is not part of well-formed UTF-8) is written as an
// escape (\n, \t, \r, \033, \177, \xff), and a backslash as \\, so that no
// name can move the cursor, retitle or clear the terminal, or split a
// message in two, and no two names are shown alike. On Windows a backslash
// separates the folders of a name and can be nothing else, so it stands as
// it is there. An empty name is shown as ''.
std::string shownName(std::string_view name, const NameCharacters& characters = {});

// A text of a program as a warning quotes it: in single quotes, printable
// ASCII as it stands, every other byte as an escape (\r, \n, \t, \x84), and
// a backslash as \\: 'N1 \x84'. A warning's text is ASCII whatever the program
// holds, and batch mode shows it in the user's characters (shownText).
std::string quoted(std::string_view text);

// The bytes that show the code page 866 character of a program's byte
// above 127 in the user's characters, or nothing when they have no such
// character (KOI8-R has no Є). Every text of a program that batch mode
// shows (a warning's quotes, the line under it) goes through here.
std::optional<std::string> programCharacter(unsigned char byte, const NameCharacters& characters);

// A warning's text as batch mode shows it: each \xNN that quoted() wrote
// for a byte above 127 is the byte's code page 866 character where the
// user's characters have it ('N1 \xa4\xa5' is 'N1 фх' in UTF-8 and in
// KOI8-R), and stays an escape where they have none.
std::string shownText(std::string_view text, const NameCharacters& characters);

// A file name as the "---" and "+++" lines of a unified diff give it, in
// the form GNU diff writes and patch and git apply read: as it is, unless
// it holds a blank, a byte below 32, a double quote, a backslash or a byte
// above 127; then it is quoted in C style, with the letter escapes of C
// (\a, \b, \t, \n, \v, \f, \r, \", \\) and every other such byte in octal:
// "my part.iso", "t\tb.iso", "my\"part.iso", "caf\303\251.iso". On
// Windows a name is shown as the report shows it: a character above 127
// stands (café.iso), and so does a backslash, unless the name needs quotes
// for a blank, a control byte, a double quote or a byte that is no UTF-8
// ("my dir\\part.iso").
std::string diffName(std::string_view name);

// A file name as a URI reference: relative names stay relative, absolute
// ones (from "/", or on Windows from a drive's letter, "C:\...") become
// file URIs, with a backslash taken for the separator it is on Windows;
// every byte but the unreserved ones and the separators is percent-encoded
// ("odd%20name%20%251.iso", and elsewhere "A%3APART.ISO", "a%5Cb.iso"). On Windows a share's name (\\server\share\...)
// is the address on its server (file://server/share/...), and a long name
// (\\?\C:\..., \\?\UNC\server\share\...) that of the name after its prefix.
// A name that depends on a current drive or on a drive's current folder
// (\nc\part.iso, C:part.iso) is made whole first (FileSystem::fullNameOf).
std::string uriReference(std::string_view name);

}  // namespace Escaping
