#include "core/BlockMarkers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/TextOperations.h"

namespace {

// The markers as the plain substring search of the text operations sees them.
BlockMarkers bySearch(std::string_view block) {
    using TextPrimitives::find;
    return {find(block, "DFS") > 0, find(block, "MSG") > 0, find(block, "F5000") > 0, find(block, "Z") > 0,
            find(block, "M30") > 0};
}

TEST(BlockMarkers, FindTheMarkersAnywhereAndOnlyInUpperCase) {
    const struct {
        const char* block;
        BlockMarkers expected;
    } cases[] = {
        {"N10 G0 X5", {}},
        {"DFS,P1,A,", {.dfs = true}},
        {"DDFS", {.dfs = true}},
        {"DF", {}},
        {"dfs msg f5000 z m30", {}},
        {"MSG Z M30", {.msg = true, .z = true, .m30 = true}},
        {"MM30", {.m30 = true}},
        {"MMSG", {.msg = true}},
        {"M3", {}},
        {"M300", {.m30 = true}},
        {"F50000", {.f5000 = true}},
        {"FF5000", {.f5000 = true}},
        {"F500", {}},
        {"F5000", {.f5000 = true}},
        {"Z", {.z = true}},
        {"X1 F5000 Z2", {.f5000 = true, .z = true}},
    };
    for (const auto& c : cases) EXPECT_EQ(BlockMarkers::of(c.block), c.expected) << c.block;
}

// Over many blocks made of the markers' letters and digits, the one-pass
// scan agrees with a search for each marker.
TEST(BlockMarkers, AgreeWithTheSubstringSearchOnGeneratedBlocks) {
    const std::string alphabet = "DFSMGZ305 x";
    std::mt19937 random(300850);
    for (int round = 0; round < 200000; ++round) {
        std::string block(random() % 12, ' ');
        for (char& byte : block) byte = alphabet[random() % alphabet.size()];
        ASSERT_EQ(BlockMarkers::of(block), bySearch(block)) << block;
    }
}

}  // namespace
