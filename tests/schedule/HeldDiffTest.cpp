#include "schedule/HeldDiff.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "review/DiffText.h"
#include "support/MemoryFileSystem.h"

namespace {

// A diff of long hunks as a sink is given it: the lines of each hunk in
// pieces, then its "@@" line placed where the hunk began.
void writeHunks(DiffSink& sink) {
    for (int hunk = 0; hunk < 5; ++hunk) {
        const std::uint64_t at = sink.appended();
        for (int line = 0; line < 300; ++line) sink.append("-N" + std::to_string(line) + " F5000\n+F1000\n");
        sink.placeBefore(at, "@@ -" + std::to_string(hunk) + " @@\n");
    }
}

std::string printed(HeldDiff& held) {
    std::string shown;
    EXPECT_EQ(held.printTo([&](std::string_view piece) { shown += piece; }, [] { return false; }), std::nullopt);
    return shown;
}

// However much of it the scratch file took, the diff comes out as it was
// made, and memory holds no more than the bytes it may hold, unless no
// scratch file took the rest; the scratch file goes with the diff.
TEST(HeldDiff, GivesBackTheDiffAsMadeWhereverItWasKept) {
    DiffText made;
    writeHunks(made);
    constexpr std::size_t held = 1000;
    const struct {
        const char* name;
        bool scratchFiles;
        std::size_t room;  // on the disk of the scratch file
        bool bounded;      // memory holds no more than `held` bytes
    } cases[] = {
        {"in a scratch file", true, static_cast<std::size_t>(-1), true},
        {"no scratch file made", false, static_cast<std::size_t>(-1), false},
        {"the disk fills up", true, 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem disk;
        if (!c.scratchFiles) disk.refuseUnnamedFiles();
        disk.limitRoom(c.room);
        {
            HeldDiff diff(disk, held);
            writeHunks(diff);
            EXPECT_EQ(diff.inMemory() < held, c.bounded) << diff.inMemory();
            EXPECT_EQ(diff.appended(), made.appended());
            EXPECT_EQ(printed(diff), made.text());
        }
        EXPECT_EQ(disk.openHandles(), 0);
    }
}

// A break (or a reader that left) stops the diff between two pieces.
TEST(HeldDiff, StopsBetweenTwoPieces) {
    MemoryFileSystem disk;
    HeldDiff diff(disk, 1000);
    writeHunks(diff);
    std::string shown;
    EXPECT_EQ(diff.printTo([&](std::string_view piece) { shown += piece; }, [&] { return !shown.empty(); }),
              std::nullopt);
    EXPECT_GT(shown.size(), 0U);
    EXPECT_LE(shown.size(), 1000U + 64U);
}

}  // namespace
