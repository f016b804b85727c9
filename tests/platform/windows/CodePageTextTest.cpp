#include "platform/windows/CodePageText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct CodePageCase {
    unsigned codePage;
    std::string_view text;   // UTF-8
    std::string_view bytes;  // as the code page writes it
};

// "Деталь" in the console's code pages of Russian and Western Windows, a
// letter the code page lacks, a byte that is no UTF-8, and the code pages
// that keep the text as it is.
const CodePageCase codePageCases[] = {
    {866, "\xd0\x94\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.iso -> x.sim\n", "\x84\xa5\xe2\xa0\xab\xec.iso -> x.sim\n"},
    {1251, "\xd0\x94\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.iso", "\xc4\xe5\xf2\xe0\xeb\xfc.iso"},
    {437, "\xd0\x94\xd0\xb5.iso", "??.iso"},
    {1252,
     "caf\xc3\xa9 \xc5\x82\xc3\xb3"
     "d\xc5\xba",
     "caf\xe9 ?\xf3"
     "d?"},
    {866,
     "a\xff"
     "b",
     "a?b"},
    {65001, "\xd0\x94\xd0\xb5 a\xff", "\xd0\x94\xd0\xb5 a\xff"},
    {0, "\xd0\x94\xd0\xb5 a\xff", "\xd0\x94\xd0\xb5 a\xff"},
    {866, "", ""},
};

TEST(CodePageTextTest, WritesTheTextInTheCodePageWithAQuestionMarkForWhatItLacks) {
    for (const CodePageCase& c : codePageCases) {
        EXPECT_EQ(CodePageText::fromUtf8(c.text, c.codePage), c.bytes) << "code page " << c.codePage << ": " << c.text;
    }
}

}  // namespace
