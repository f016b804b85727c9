/*
 * Pins down NameGlob under its two syntaxes with tables of patterns and names. Shell patterns go
 * by bytes and give brackets and backslashes a meaning; Wildcards patterns go by characters and
 * take both literally. The letter-case policy is passed in with the pattern, so the same pattern
 * and name can give different answers.
 */
#include "io/NameGlob.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Syntax = NameGlob::Syntax;

// One row of either table. The pattern has to cover the whole name: *.iso does not match
// flange.iso.bak.
struct MatchCase {
    std::string pattern;
    // Decides whether a character of the pattern and one of the name count as the same; a plain
    // function such as cyrillicCaseIgnored will do.
    NameGlob::LetterCase letterCase;
    std::string name;
    bool matches;
};

TEST(NameGlob, MatchesTheShellPatternsOfFileNames) {
    const auto counts = NameGlob::caseCounts;
    const auto ignored = NameGlob::asciiCaseIgnored;
    // The bracket rows fix these rules: ! or ^ right after [ negates, a ] in first place is a
    // member, a reversed range such as c-a holds nothing, and an unclosed [ stands for itself. A
    // backslash makes the next character literal, and one at the very end is an ordinary
    // character. With case ignored, a range takes both cases, so [!a-c] refuses B.
    const MatchCase cases[] = {
        {"*.iso", counts, "flange.iso", true},
        {"*.iso", counts, "flange.ISO", false},
        {"*.iso", ignored, "flange.ISO", true},
        {"*.iso", ignored, "Flange.Iso", true},
        {"*.iso", ignored, "flange.iso.bak", false},
        {"*.iso", ignored, ".iso", true},
        {"*.iso", ignored, "iso", false},
        {"*", counts, "", true},
        {"", counts, "", true},
        {"", counts, "a", false},
        {"p?.iso", counts, "p1.iso", true},
        {"p?.iso", counts, "p.iso", false},
        {"p?.iso", counts, "p12.iso", false},
        // "?" is one byte, as in the C locale.
        {"p?.iso", counts, "p\xd0\xb4.iso", false},
        {"p??.iso", counts, "p\xd0\xb4.iso", true},
        {"*a*b*c", counts, "xxaxxbxxbxc", true},
        {"*a*b*c", counts, "xxaxxbxxbx", false},
        {"[0-9]*.iso", counts, "7shaft.iso", true},
        {"[0-9]*.iso", counts, "shaft.iso", false},
        {"[!0-9]*", counts, "shaft", true},
        {"[^0-9]*", counts, "7shaft", false},
        {"[a-c]x", ignored, "Bx", true},
        {"[A-C]x", ignored, "bx", true},
        {"[A-C]x", counts, "bx", false},
        {"[!a-c]x", ignored, "Bx", false},
        {"[c-a]x", counts, "bx", false},
        {"[]]", counts, "]", true},
        {"[!]]", counts, "]", false},
        {"[abc", counts, "[abc", true},
        {"[abc", counts, "a", false},
        {"\\*.iso", counts, "*.iso", true},
        {"\\*.iso", counts, "a.iso", false},
        {"\\", counts, "\\", true},
        {"*\xd0\x94*", ignored, "\xd0\x94\xd0\xb5\xd1\x82.iso", true},
    };
    for (const MatchCase& c : cases) {
        // The quotes keep an empty pattern or name visible in the trace.
        SCOPED_TRACE("'" + c.pattern + "' against '" + c.name + "'");
        EXPECT_EQ(NameGlob(c.pattern, Syntax::Shell, c.letterCase).matches(c.name), c.matches);
    }
}

// Cyrillic letters the same in either case: a policy of letters beyond
// ASCII, to show that the Wildcards syntax asks it about whole characters.
bool cyrillicCaseIgnored(char32_t inPattern, char32_t inName) {
    // Small letters lie 0x20 above the capitals U+0410 to U+042F, so U+0414 becomes U+0434. Other
    // characters, ASCII letters included, stay as they are and must be equal.
    const auto lower = [](char32_t c) { return c >= U'\u0410' && c <= U'\u042F' ? c + 0x20 : c; };
    return lower(inPattern) == lower(inName);
}

TEST(NameGlob, MatchesTheWildcardsOfWindowsByCharacter) {
    const auto counts = NameGlob::caseCounts;
    const auto ignored = NameGlob::asciiCaseIgnored;
    // A star may take nothing, as the second one does in p*t*.iso against pat.iso. One row appears
    // under two policies: asciiCaseIgnored keeps U+0414 and U+0434 apart, cyrillicCaseIgnored does
    // not. In the last row the pattern's lone byte D0 is a character of its own and must not match
    // the first half of a two-byte character in the name.
    const MatchCase cases[] = {
        {"*.iso", ignored, "part.iso", true},
        {"*.iso", ignored, "PART.ISO", true},
        {"*.iso", counts, "PART.ISO", false},
        {"*.iso", ignored, "part.isox", false},
        {"*.iso", ignored, "part.iso.bak", false},
        {"*", ignored, "anything", true},
        {"*", ignored, "", true},
        {"a?c.iso", ignored, "abc.iso", true},
        {"a?c.iso", ignored, "ac.iso", false},
        {"a?c.iso", ignored, "abbc.iso", false},
        // "?" is a whole character, of however many bytes.
        {"?.iso", ignored, "\xf0\x9f\x94\xa7.iso", true},
        {"p?.iso", ignored, "p\xd0\xb4.iso", true},
        {"p??.iso", ignored, "p\xd0\xb4.iso", false},
        {"*a*a*", ignored, "banana", true},
        {"*a*a*b", ignored, "banana", false},
        {"p*t*.iso", ignored, "part1.iso", true},
        {"p*t*.iso", ignored, "pat.iso", true},
        {"p*t*.iso", ignored, "pa.iso", false},
        {"**.iso", ignored, "x.iso", true},
        {"\xd0\xb4\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c*", ignored,
         "\xd0\xb4\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c\x31.iso", true},
        {"\xd0\x94?.iso", ignored, "\xd0\xb4\xd0\xb0.iso", false},
        {"\xd0\x94?.iso", cyrillicCaseIgnored, "\xd0\xb4\xd0\xb0.iso", true},
        // Brackets and backslashes are characters like any other.
        {"a[1]*", ignored, "a[1]x.iso", true},
        {"a[1]*", ignored, "a1x.iso", false},
        {"a\\*", ignored, "a\\b", true},
        {"a\\*", ignored, "a*", false},
        // A byte that is not UTF-8 is a character of its own.
        {"?.iso", ignored, "\xff.iso", true},
        {"\xff.iso", ignored, "\xff.iso", true},
        {"\xd0*", ignored, "\xd0\xb4.iso", false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE("'" + c.pattern + "' against '" + c.name + "'");
        EXPECT_EQ(NameGlob(c.pattern, Syntax::Wildcards, c.letterCase).matches(c.name), c.matches);
    }
}

}  // namespace
