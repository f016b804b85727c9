/*
 * Runs a single table of patterns through NameGlob: a matcher is built afresh for each row from
 * its pattern and letter case, and its answer for the row's name is compared with the expected
 * one.
 */
#include <gtest/gtest.h>

#include <string>

#include "archive/NameGlob.h"

namespace {

TEST(NameGlob, MatchesTheShellPatternsOfFileNames) {
    using Case = NameGlob::Case;
    // A pattern has to cover the whole name: "*.iso" takes ".iso" but refuses "flange.iso.bak". A
    // "]" straight after "[" or "[!" belongs to the set, while a "[" that is not closed stands for
    // itself, as does a lone backslash. With the case ignored, a range takes either case, so
    // "[A-C]x" matches "bx".
    const struct {
        std::string pattern;
        Case letterCase;
        std::string name;
        bool matches;
    } cases[] = {
        {"*.iso", Case::AsWritten, "flange.iso", true},
        {"*.iso", Case::AsWritten, "flange.ISO", false},
        {"*.iso", Case::Ignored, "flange.ISO", true},
        {"*.iso", Case::Ignored, "Flange.Iso", true},
        {"*.iso", Case::Ignored, "flange.iso.bak", false},
        {"*.iso", Case::Ignored, ".iso", true},
        {"*.iso", Case::Ignored, "iso", false},
        {"*", Case::AsWritten, "", true},
        {"", Case::AsWritten, "", true},
        {"", Case::AsWritten, "a", false},
        {"p?.iso", Case::AsWritten, "p1.iso", true},
        {"p?.iso", Case::AsWritten, "p.iso", false},
        {"p?.iso", Case::AsWritten, "p12.iso", false},
        {"*a*b*c", Case::AsWritten, "xxaxxbxxbxc", true},
        {"*a*b*c", Case::AsWritten, "xxaxxbxxbx", false},
        {"[0-9]*.iso", Case::AsWritten, "7shaft.iso", true},
        {"[0-9]*.iso", Case::AsWritten, "shaft.iso", false},
        {"[!0-9]*", Case::AsWritten, "shaft", true},
        {"[^0-9]*", Case::AsWritten, "7shaft", false},
        {"[a-c]x", Case::Ignored, "Bx", true},
        {"[A-C]x", Case::Ignored, "bx", true},
        {"[A-C]x", Case::AsWritten, "bx", false},
        {"[]]", Case::AsWritten, "]", true},
        {"[!]]", Case::AsWritten, "]", false},
        {"[abc", Case::AsWritten, "[abc", true},
        {"[abc", Case::AsWritten, "a", false},
        {"\\*.iso", Case::AsWritten, "*.iso", true},
        {"\\*.iso", Case::AsWritten, "a.iso", false},
        {"\\", Case::AsWritten, "\\", true},
        {"*\xd0\x94*", Case::Ignored, "\xd0\x94\xd0\xb5\xd1\x82.iso", true},
    };
    for (const auto& c : cases) {
        // The rows share one expectation, so a failure is told apart by this text alone.
        SCOPED_TRACE("'" + c.pattern + "' against '" + c.name + "'");
        EXPECT_EQ(NameGlob(c.pattern, c.letterCase).matches(c.name), c.matches);
    }
}

}  // namespace
