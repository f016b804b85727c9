#include "core/Escaping.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "support/Koi8rLetters.h"

using namespace std::string_view_literals;

namespace {

struct EscapeCase {
    std::string_view input;
    std::string_view written;
};

// Where UTF-8 stops being well-formed, and where a well-formed character
// is a terminal's command all the same; the hostile names of a shell are
// in the command line's tests.
const EscapeCase shownNameCases[] = {
    {""sv, "''"sv},
    {"plain.iso"sv, "plain.iso"sv},
    {"nul\0.iso"sv, "nul\\000.iso"sv},
    {"\x01\x1f\x7f"sv, "\\001\\037\\177"sv},
    {"\n\t\r"sv, "\\n\\t\\r"sv},
    {"\a\b\v\f"sv, "\\007\\010\\013\\014"sv},
    {"\x80"sv, "\\x80"sv},                             // a continuation byte alone
    {"\xc2\xa0"sv, "\xc2\xa0"sv},                      // U+00A0, the first after the C1 controls
    {"\xc2\x9f"sv, "\\xc2\\x9f"sv},                    // U+009F, a C1 control
    {"\xc0\xaf\xc1\xbf"sv, "\\xc0\\xaf\\xc1\\xbf"sv},  // overlong two-byte forms
    {"\xe0\xa0\x80"sv, "\xe0\xa0\x80"sv},              // U+0800
    {"\xe0\x9f\xbf"sv, "\\xe0\\x9f\\xbf"sv},           // overlong
    {"\xed\x9f\xbf"sv, "\xed\x9f\xbf"sv},              // U+D7FF
    {"\xed\xa0\x80"sv, "\\xed\\xa0\\x80"sv},           // a surrogate half
    {"\xf0\x9f\x94\xa7"sv, "\xf0\x9f\x94\xa7"sv},      // U+1F527
    {"\xf0\x8f\xbf\xbf"sv, "\\xf0\\x8f\\xbf\\xbf"sv},
    {"\xf4\x8f\xbf\xbf"sv, "\xf4\x8f\xbf\xbf"sv},  // U+10FFFF
    {"\xf4\x90\x80\x80"sv, "\\xf4\\x90\\x80\\x80"sv},
    {"\xf5\x80\x80\x80"sv, "\\xf5\\x80\\x80\\x80"sv},
    {"\xe2\x82.iso"sv, "\\xe2\\x82.iso"sv},  // cut short
    {"\xd0\xb4\xd0"sv, "\xd0\xb4\\xd0"sv},
#ifdef _WIN32
    {"C:\\nc\\part.iso"sv, "C:\\nc\\part.iso"sv},
#else
    {"back\\slash"sv, "back\\\\slash"sv},
#endif
};

TEST(Escaping, ShowsANameWithoutATerminalCommandInIt) {
    for (const EscapeCase& c : shownNameCases) {
        EXPECT_EQ(Escaping::shownName(c.input), c.written) << c.written;
    }
}

// In an 8-bit character set the bytes it shows stand as they are, whether
// or not they would make UTF-8, and those it does not show (here the C1
// controls of ISO-8859-5 and its 0xad, a soft hyphen) are escaped; the
// controls below 128 as in UTF-8.
TEST(Escaping, ShowsANameInAnEightBitSetWhereItsBytesArePrintable) {
    // Cyrillic from 0xa1 on, as in ISO-8859-5 (which has a few signs among them).
    std::array<char32_t, 128> printable{};
    for (unsigned value = 0xa0; value <= 0xff; ++value) {
        if (value != 0xad) printable[value - 0x80] = value == 0xa0 ? 0xa0 : 0x400 + (value - 0xa0);
    }
    const Escaping::NameCharacters iso88595{printable};
    const EscapeCase cases[] = {
        {"\xc4\xc5\xd4.iso"sv, "\xc4\xc5\xd4.iso"sv},
        // The UTF-8 of U+0434, here two characters.
        {"\xd0\xb4"sv, "\xd0\xb4"sv},
        {"\x80\x9f\xad"sv, "\\x80\\x9f\\xad"sv},
        {"\x01\n\x7f"sv, "\\001\\n\\177"sv},
        {""sv, "''"sv},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(Escaping::shownName(c.input, iso88595), c.written) << c.written;
    }
    // UTF-8, the default, as above.
    EXPECT_EQ(Escaping::shownName("\xc4\xc5", Escaping::NameCharacters{}), "\\xc4\\xc5");
}

const EscapeCase quotedCases[] = {
    {""sv, "''"sv},
    {"N1 \x84\t\r\n\\'"sv, "'N1 \\x84\\t\\r\\n\\\\''"sv},
    {"\0\x1b\x7f"sv, "'\\x00\\x1b\\x7f'"sv},
    {"MSG \"A\""sv, "'MSG \"A\"'"sv},
    // Well-formed UTF-8 too: the warnings stay ASCII.
    {"\xd0\xb4"sv, "'\\xd0\\xb4'"sv},
};

TEST(Escaping, QuotesAProgramsTextInPrintableAscii) {
    for (const EscapeCase& c : quotedCases) {
        EXPECT_EQ(Escaping::quoted(c.input), c.written) << c.written;
    }
}

// The quoting diff gives a name that holds a blank, a control byte, a
// double quote, a backslash or a byte above 127 (on Windows: a blank, a
// control byte, a double quote or a byte that is no UTF-8); any other name
// is as it is.
const EscapeCase diffNameCases[] = {
    {"plain.iso"sv, "plain.iso"sv},
    {"dir/part.v2.iso"sv, "dir/part.v2.iso"sv},
    {"quo'te$*?#~.iso"sv, "quo'te$*?#~.iso"sv},
    {"del\x7f.iso"sv, "del\x7f.iso"sv},
    {"my part.iso"sv, "\"my part.iso\""sv},
    {"t\tb.iso"sv, "\"t\\tb.iso\""sv},
    {"my\"part.iso"sv, "\"my\\\"part.iso\""sv},
#ifdef _WIN32
    {"dir\\part.iso"sv, "dir\\part.iso"sv},
    {"caf\xc3\xa9.iso"sv, "caf\xc3\xa9.iso"sv},
    {"my dir\\caf\xc3\xa9.iso"sv, "\"my dir\\\\caf\xc3\xa9.iso\""sv},
    {"c1\xc2\x85.iso"sv, "\"c1\\302\\205.iso\""sv},
#else
    {"back\\slash.iso"sv, "\"back\\\\slash.iso\""sv},
    {"caf\xc3\xa9.iso"sv, "\"caf\\303\\251.iso\""sv},
#endif
    {"bad\xff.iso"sv, "\"bad\\377.iso\""sv},
    {"\a\b\n\v\f\r.iso"sv, "\"\\a\\b\\n\\v\\f\\r.iso\""sv},
    {"ctl\x01\x1b\x1f.iso"sv, "\"ctl\\001\\033\\037.iso\""sv},
    {"nul\0.iso"sv, "\"nul\\000.iso\""sv},
    {"a b\x7f.iso"sv, "\"a b\x7f.iso\""sv},
    {"trail "sv, "\"trail \""sv},
};

TEST(Escaping, QuotesTheNamesOfADiffThatNeedItInCStyle) {
    for (const EscapeCase& c : diffNameCases) {
        EXPECT_EQ(Escaping::diffName(c.input), c.written) << c.written;
    }
}

const EscapeCase uriCases[] = {
    {"part.iso"sv, "part.iso"sv},
    {"progs/~a-b_c.iso"sv, "progs/~a-b_c.iso"sv},
    {"odd name %1.iso"sv, "odd%20name%20%251.iso"sv},
    {"caf\xc3\xa9.iso"sv, "caf%C3%A9.iso"sv},
    {"/home/nc/part.iso"sv, "file:///home/nc/part.iso"sv},
    {"1:part.iso"sv, "1%3Apart.iso"sv},
#ifdef _WIN32
    {"progs\\part.iso"sv, "progs/part.iso"sv},
    {"C:\\NC\\PART.ISO"sv, "file:///C:/NC/PART.ISO"sv},
    {"c:part.iso"sv, "file:///c:part.iso"sv},
    // Only a drive's colon stands.
    {"a:b:c.iso"sv, "file:///a:b%3Ac.iso"sv},
    {"\\\\server\\nc share\\part.iso"sv, "file://server/nc%20share/part.iso"sv},
    {"\\\\?\\Z:\\nc\\part.iso"sv, "file:///Z:/nc/part.iso"sv},
    {"//?/z:/part.iso"sv, "file:///z:/part.iso"sv},
    {"\\\\.\\C:\\part.iso"sv, "file:///C:/part.iso"sv},
    {"\\\\?\\UNC\\server\\share\\part.iso"sv, "file://server/share/part.iso"sv},
#else
    // A backslash and a colon are a name's own characters, never a
    // separator or a drive, and a colon is encoded so that no relative
    // reference reads as a scheme.
    {"progs\\part.iso"sv, "progs%5Cpart.iso"sv},
    {"A:PART.ISO"sv, "A%3APART.ISO"sv},
    {"/nc/C:\\PART.ISO"sv, "file:///nc/C%3A%5CPART.ISO"sv},
#endif
};

TEST(Escaping, WritesANameAsAUriReference) {
    for (const EscapeCase& c : uriCases) {
        EXPECT_EQ(Escaping::uriReference(c.input), c.written) << c.written;
    }
}

}  // namespace

// A warning's quotes as batch mode shows them: a byte above 127 is its code
// page 866 character in the user's characters, and stays an escape where
// they have none; control bytes and escaped backslashes stay as quoted()
// wrote them.
TEST(Escaping, ShowsTheProgramsTextOfAWarningInTheUsersCharacters) {
    const Escaping::NameCharacters utf8{};
    const Escaping::NameCharacters koi8r = koi8rLetters();
    const struct {
        std::string_view text;
        const Escaping::NameCharacters& characters;
        std::string_view shown;
    } cases[] = {
        {"'N1 \\xa4\\xa5\\x8f'"sv, utf8, "'N1 деП'"sv},
        {"'N1 \\xa4\\xa5\\x8f'"sv, koi8r, "'N1 \xc4\xc5\xf0'"sv},
        // Є and the box drawings are no KOI8-R letters here; UTF-8 has them all.
        {"'\\xf2\\xb3'"sv, koi8r, "'\\xf2\\xb3'"sv},
        {"'\\xf2\\xb3'"sv, utf8, "'Є│'"sv},
        {"'\\x01\\t\\\\xa4 \\\\'"sv, utf8, "'\\x01\\t\\\\xa4 \\\\'"sv},
        {"the byte '\\x84' outside a comment"sv, utf8, "the byte 'Д' outside a comment"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Escaping::shownText(c.text, c.characters), c.shown) << c.text;
    }
}
