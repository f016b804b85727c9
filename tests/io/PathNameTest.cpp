/*
 * Runs the shared table of output names through the PathName functions, then a table of its own
 * through join. The style is passed with each call, so the Windows and POSIX rules are both
 * checked whatever system runs the tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/PathName.h"
#include "support/OutputNameCases.h"

namespace {

using PathName::Style;

TEST(PathName, NamesTheOutputInTheDirectoryTheInputNameGives) {
    for (const OutputNameCase& c : outputNameCases) {
        const bool windows = c.style == Style::Windows;
        SCOPED_TRACE(std::string(windows ? "Windows " : "POSIX ") + c.input);
        EXPECT_EQ(PathName::outputName(c.input, c.style), c.output);
        EXPECT_EQ(PathName::directoryOf(c.input, c.style), c.directory);
        EXPECT_EQ(PathName::outputNameIn("out", c.input, c.style), c.inOut);
        // The directory part and the last component are the name as written.
        const PathName::Parts parts = PathName::split(c.input, c.style);
        EXPECT_EQ(std::string(parts.directory) + std::string(parts.last), c.input);
    }
}

TEST(PathName, JoinsWithTheSystemsSeparatorOnlyWhereOneIsMissing) {
    // Under Posix a backslash is part of the name, so a slash still follows it; under Windows
    // either one already separates. An empty directory and a bare drive get no separator, since
    // adding one would change the meaning: A:part.sim lies in the drive's current directory,
    // A:\part.sim in its root.
    const struct {
        const char* directory;
        Style style;
        const char* joined;
    } cases[] = {
        {"out", Style::Posix, "out/part.sim"},
        {"out/", Style::Posix, "out/part.sim"},
        {"/", Style::Posix, "/part.sim"},
        {"out\\", Style::Posix, "out\\/part.sim"},
        {"", Style::Posix, "part.sim"},
        {"out", Style::Windows, "out\\part.sim"},
        {"out\\", Style::Windows, "out\\part.sim"},
        {"out/", Style::Windows, "out/part.sim"},
        {"A:", Style::Windows, "A:part.sim"},
        {"A:\\", Style::Windows, "A:\\part.sim"},
        {"first.last", Style::Windows, "first.last\\part.sim"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathName::join(c.directory, "part.sim", c.style), c.joined) << c.directory;
    }
}

}  // namespace
