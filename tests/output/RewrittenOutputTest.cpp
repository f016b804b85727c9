// The dialogue's output file where only a real disk, or the disk in memory
// with its room limited, shows it: a full device, a link to the input, a
// disk that fills up in the middle of a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/ConversionFailure.h"
#include "core/RunError.h"
#include "output/ProgramOutput.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/TemporaryDirectory.h"

namespace {

using Policy = ProgramOutput::Policy;

// The number a failed write of these lines raises.
int numberOfWriting(ProgramOutput& output, std::initializer_list<std::string_view> lines) {
    // A failure can come out two ways: thrown as ConversionFailed, or returned by finish() after
    // the lines are written. Both end as the same number, and 0 means that nothing failed.
    try {
        for (const std::string_view line : lines) output.lines().writeLine(line);
        if (std::optional<ConversionFailure> failure = output.finish()) return failure->number;
    } catch (const ConversionFailed& failed) {
        return failed.failure().number;
    }
    return 0;
}

TEST(RewrittenOutput, AFullDiskRaises61AndKeepsTheWholeLinesBefore) {
    // With their CR LF the two lines take 5 and 8 bytes, 13 together, so 12 is the largest room
    // that still runs out.
    for (std::size_t room = 0; room <= 12; ++room) {
        SCOPED_TRACE(room);
        MemoryFileSystem disk;
        disk.limitRoom(room);
        {
            ProgramOutput output(disk, "p.sim", Policy::RewriteFile);
            ASSERT_FALSE(output.open());
            EXPECT_EQ(numberOfWriting(output, {"N10", "N20 G0"}), ErrorNumber::DiskFull);
        }
        // Room 4 leaves the file empty; rooms 5 to 12 leave the first line alone, with no piece of
        // the second. The block above has ended, so the output is already destroyed when the
        // content is looked at.
        EXPECT_EQ(disk.content("p.sim"), room < 5 ? "" : "N10\r\n");
    }
}

TEST(RewrittenOutput, AFullDeviceRaises61) {
    const TemporaryDirectory directory;
    // Linux lets /dev/full be opened but fails writes to it for lack of space, so open() has to
    // succeed and the writing has to fail.
    std::filesystem::create_symlink("/dev/full", directory / "full.sim");
    PosixFileSystem disk;
    ProgramOutput output(disk, directory / "full.sim", Policy::RewriteFile);
    ASSERT_FALSE(output.open());
    EXPECT_EQ(numberOfWriting(output, {"N10"}), ErrorNumber::DiskFull);
}

TEST(RewrittenOutput, ALinkToTheInputIsTheInputAndStaysAsItWas) {
    const TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", "N10\r\n");
    std::filesystem::create_symlink(input, directory / "part.sim");
    PosixFileSystem disk;
    ProgramOutput output(disk, directory / "part.sim", Policy::RewriteFile);
    // The two paths differ as text, so it takes the identity of the file behind them to tell that
    // they are one.
    const std::optional<ConversionFailure> refused = output.open(disk.status(input)->identity);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->number, ErrorNumber::FileAlreadyOpen);
    EXPECT_EQ(TemporaryDirectory::read(input), "N10\r\n");
}

TEST(RewrittenOutput, AnOutputUnderAFileIsInAMissingDirectory) {
    PosixFileSystem disk;
    // /dev/full is a device and not a directory, so no path can lead on below it.
    ProgramOutput output(disk, "/dev/full/x", Policy::RewriteFile);
    const std::optional<ConversionFailure> failure = output.open();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number, ErrorNumber::PathNotFound);
}

}  // namespace
