/*
 * Passes UTF-8 bytes to the console text converter in one or more writes and compares the joined
 * UTF-16 output. The table covers characters and colour sequences cut between writes, malformed
 * bytes, and escapes that are dropped or kept.
 */
#include "platform/windows/ConsoleText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TextCase {
    const char* what;
    bool keepsEscapes;
    std::vector<std::string> pieces;  // the bytes, in the writes they come in
    std::u16string expected;
};

// Malformed input is replaced, not dropped: the overlong C0 AF gives two U+FFFD, one for each
// byte, while the surrogate ED A0 80 gives a single one.
const TextCase textCases[] = {
    {"ASCII as it is", false, {"part.iso -> part.sim\n"}, u"part.iso -> part.sim\n"},
    {"Cyrillic names", false, {"деталь.iso -> деталь.sim\n"}, u"деталь.iso -> деталь.sim\n"},
    {"a character outside the first plane", false, {"\xF0\x9F\x94\xA7"}, u"\U0001F527"},
    {"a character cut between two writes", false, {"д\xD0", "\xB5"}, u"де"},
    {"a four-byte character in three writes", false, {"\xF0\x9F", "\x94", "\xA7!"}, u"\U0001F527!"},
    {"a stray continuation byte", false, {"a\x80z"}, u"a\uFFFDz"},
    {"a character cut short by another", false, {"\xD0z"}, u"\uFFFDz"},
    {"an overlong form", false, {"\xC0\xAF"}, u"\uFFFD\uFFFD"},
    {"an encoded surrogate", false, {"\xED\xA0\x80"}, u"\uFFFD"},
    {"bytes of an old code page", false, {"\xA4\xA5"}, u"\uFFFD\uFFFD"},
    {"colours left out", false, {"\x1b[31m-N10\x1b[m\n"}, u"-N10\n"},
    {"a colour cut between writes", false, {"\x1b[3", "2m+N10\x1b", "[m"}, u"+N10"},
    {"a sequence cut short by a line end", false, {"\x1b[3\nx"}, u"\nx"},
    {"colours kept for a console that shows them", true, {"\x1b[36m@@\x1b[m"}, u"\x1b[36m@@\x1b[m"},
};

TEST(ConsoleTextTest, BytesBecomeTheCharactersTheConsoleShows) {
    for (const TextCase& c : textCases) {
        // One converter serves all pieces of a case, since it must carry an unfinished character
        // or sequence over to the next take(): D0 and then B5 give one letter.
        ConsoleText text(c.keepsEscapes);
        std::u16string shown;
        for (const std::string& piece : c.pieces) shown += text.take(piece);
        EXPECT_EQ(shown, c.expected) << c.what;
    }
}

}  // namespace
