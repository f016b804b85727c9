/*
 * Checks the name and time that head a diff, with times given in nanoseconds since 1970 and zone
 * offsets in seconds.
 */
#include "review/DiffHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The offset moves the clock and is printed as hours and minutes: 19800 seconds are 5:30, so 17:29
// becomes 22:59 +0530. Times before 1970 round down to the second, so -1 gives 23:59:59 and a
// fraction of 999999999.
TEST(DiffHeader, WritesTheTimeAsDiffDoes) {
    const struct {
        std::int64_t nanoseconds;
        int offset;
        const char* text;
    } cases[] = {
        {0, 0, "1970-01-01 00:00:00.000000000 +0000"},
        {1798219783123456789, 0, "2026-12-25 17:29:43.123456789 +0000"},
        {1798219783123456789, 19800, "2026-12-25 22:59:43.123456789 +0530"},
        {1798219783123456789, -12600, "2026-12-25 13:59:43.123456789 -0330"},
        {1709164800000000000, 0, "2024-02-29 00:00:00.000000000 +0000"},
        {951782400999999999, 3600, "2000-02-29 01:00:00.999999999 +0100"},
        {-1, 0, "1969-12-31 23:59:59.999999999 +0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DiffHeader::timestamp(c.nanoseconds, c.offset), c.text);
    }
}

TEST(DiffHeader, PutsATabBetweenNameAndTime) {
    const std::string label = DiffHeader::label("my part.iso", 0);
    EXPECT_TRUE(label.starts_with("\"my part.iso\"\t1970-01-01 ")) << label;
    // The offset starts at character 30, after date, time and fraction with their separators: 10 +
    // 1 + 8 + 1 + 9 + 1.
    EXPECT_TRUE(label.ends_with(".000000000 " + DiffHeader::timestamp(0, DiffHeader::localOffset(0)).substr(30)))
        << label;
}

}  // namespace
