/*
 * Runs the wildcard matcher over a table of patterns and names, with no file system involved. The
 * comparison function passed in decides which units are equal, here folding a to z only, and a
 * second test checks that * and ? are what mark a pattern.
 */
#include "platform/windows/WildcardPattern.h"

#include <gtest/gtest.h>

namespace {

// Letter case ignored for ASCII only: enough to show that the pattern asks
// the caller and does not compare units itself.
bool sameIgnoringAsciiCase(char16_t left, char16_t right) {
    const auto upper = [](char16_t unit) { return unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit; };
    return upper(left) == upper(right);
}

struct MatchCase {
    const char16_t* pattern;
    const char16_t* name;
    bool matches;
};

// For "?.iso" the emoji name holds two UTF-16 units before the full stop, so ? has to take a
// surrogate pair as one character. A leading full stop must be written in the pattern: "*.iso"
// rejects ".iso", while ".*.iso" accepts ".hidden.iso".
const MatchCase matchCases[] = {
    {u"*.iso", u"part.iso", true},       {u"*.iso", u"PART.ISO", true},      {u"*.iso", u"part.isox", false},
    {u"*.iso", u"part.iso.bak", false},  {u"*.iso", u".iso", false},         {u"*.iso", u".hidden.iso", false},
    {u".*.iso", u".hidden.iso", true},   {u"*", u"anything", true},          {u"*", u"", true},
    {u"a?c.iso", u"abc.iso", true},      {u"a?c.iso", u"ac.iso", false},     {u"a?c.iso", u"abbc.iso", false},
    {u"?.iso", u"\U0001F527.iso", true}, {u"*a*a*", u"banana", true},        {u"*a*a*b", u"banana", false},
    {u"p*t*.iso", u"part1.iso", true},   {u"p*t*.iso", u"pat.iso", true},    {u"p*t*.iso", u"pa.iso", false},
    {u"**.iso", u"x.iso", true},         {u"деталь*", u"деталь1.iso", true},
};

TEST(WildcardPatternTest, MatchesWholeNames) {
    for (const MatchCase& c : matchCases) {
        EXPECT_EQ(WildcardPattern::matches(c.pattern, c.name, sameIgnoringAsciiCase), c.matches)
            << "case " << (&c - matchCases);
    }
}

TEST(WildcardPatternTest, TellsAPatternFromAName) {
    EXPECT_TRUE(WildcardPattern::hasWildcard(u"*.iso"));
    EXPECT_TRUE(WildcardPattern::hasWildcard(u"a?b.iso"));
    EXPECT_FALSE(WildcardPattern::hasWildcard(u"part.iso"));
}

}  // namespace
