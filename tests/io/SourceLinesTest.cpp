#include "io/SourceLines.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/MemoryFileSystem.h"

namespace {

using Lines = std::map<std::uint64_t, std::string>;

// The lines as an editor counts them: an LF ends one, the CR before it
// goes with it, and a lone CR stays inside its line.
TEST(SourceLines, ReadsTheLinesWantedAsAnEditorCountsThem) {
    MemoryFileSystem files;
    files.addFile("p.iso", "%\r\nN10 G0\r\n\r\nAA\rBB\nlast");
    const struct {
        const char* label;
        std::set<std::uint64_t> wanted;
        Lines lines;
    } cases[] = {
        {"CR LF lines and an empty one", {2, 3}, {{2, "N10 G0"}, {3, ""}}},
        {"a lone CR inside a line", {4}, {{4, "AA\rBB"}}},
        {"the last line, which no LF ends", {5}, {{5, "last"}}},
        {"lines the file does not have", {6, 60}, {}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SourceLines::read(files, "p.iso", c.wanted), c.lines);
    }
}

TEST(SourceLines, LeavesOutWhatCannotBeRead) {
    MemoryFileSystem files;
    // A line longer than any block by far is no line to show.
    files.addFile("long.iso", "N1\n" + std::string(std::size_t{100} * 1024, 'X') + "\nN3\n");
    EXPECT_EQ(SourceLines::read(files, "long.iso", {1, 2, 3}), (Lines{{1, "N1"}, {3, "N3"}}));
    EXPECT_EQ(SourceLines::read(files, "gone.iso", {1}), Lines{});
}

}  // namespace
