/*
 * Checks how many bytes of the unsent rest must still go out to finish an escape sequence or UTF-8
 * character that a write cut in two. Each case pairs the bytes sent with the rest, and one
 * parameterized test compares the computed count with the expected one.
 */
#include "platform/posix/SequenceCut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Cut {
    const char* name;
    std::string sent;
    std::string rest;
    // After ESC [23 the rest ;5Hxy owes 3: the final byte H counts, the text behind it does not.
    std::size_t owed;
};

class SequenceCutTest : public ::testing::TestWithParam<Cut> {};

}  // namespace

TEST_P(SequenceCutTest, OwesTheRestOfTheOneSequenceOrCharacterCutShort) {
    const Cut& cut = GetParam();
    EXPECT_EQ(SequenceCut::completion(cut.sent, cut.rest), cut.owed);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SequenceCutTest,
    ::testing::Values(Cut{"BetweenSequences", "\x1b[0m", "\x1b[?7h", 0}, Cut{"InPlainText", "ab", "cd", 0},
                      Cut{"AfterTextFollowingASequence", "\x1b[0mab", "cd", 0},
                      Cut{"InTheParameters", "\x1b[23", ";5Hxy", 3}, Cut{"BeforeTheFinalByte", "\x1b[?25", "lxy", 1},
                      Cut{"AfterTheBracket", "ab\x1b[", "1;1Hx", 4}, Cut{"AfterTheEscape", "\x1b", "[Jx", 2},
                      Cut{"AfterAnEscapeOfTwoBytes", "\x1b", "7x", 1}, Cut{"ARestThatEndsTooSoon", "\x1b[2", "3", 1},
                      Cut{"InATwoByteCharacter", "a\xd0", "\xb4z", 1},
                      Cut{"InAThreeByteCharacter", "\xe2\x96", "\x91\xe2\x96\x91", 1},
                      Cut{"AfterAWholeCharacter", "\xe2\x96\x91", "\xe2", 0}),
    [](const ::testing::TestParamInfo<Cut>& shown) { return std::string(shown.param.name); });
