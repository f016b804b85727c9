/*
 * Checks how TextFile opens and closes its numbered input channels, and which run error number a
 * misuse or a failed open raises. The memory file system counts its open handles, which shows
 * whether the channels let go of their files. Tests on PosixFileSystem then show that failures of
 * a real system arrive as the same numbers, and a table checks the mapping from errno by itself.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/RunError.h"
#include "io/TextFile.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/ChannelLines.h"
#include "support/MemoryFileSystem.h"
#include "support/RunErrorNumber.h"

namespace {

TEST(TextFileChannels, EmptyInputIsAtEndAtOnce) {
    MemoryFileSystem disk;
    disk.addFile("in.iso", "");
    TextFile files(disk);
    files.openInput(1, "in.iso");
    EXPECT_TRUE(files.atEnd(1));
}

TEST(TextFileChannels, CloseAllClosesEveryChannelAndMayBeRepeated) {
    MemoryFileSystem disk;
    disk.addFile("in.iso", "A");
    TextFile files(disk);
    files.openInput(1, "in.iso");
    // Two channels may read the same file, each through a handle of its own, hence the count of 2.
    files.openInput(2, "in.iso");
    EXPECT_EQ(disk.openHandles(), 2);
    files.closeAll();
    files.closeAll();
    EXPECT_EQ(disk.openHandles(), 0);
    EXPECT_EQ(disk.openHandles(), 0);
    files.openInput(1, "in.iso");  // the number is free again
}

struct MisuseCase {
    const char* what;
    std::function<void(TextFile&)> action;
    int number;
};

class ChannelMisuse : public testing::TestWithParam<MisuseCase> {};

TEST_P(ChannelMisuse, RaisesItsNumber) {
    MemoryFileSystem disk;
    disk.addFile("in.iso", "A\r\n");
    disk.addDirectory("parts");
    TextFile files(disk);
    // The case of a channel already open needs channel 1 in use. The other cases use 2 or 3, which
    // are closed here, so 55 cannot get in the way of their numbers.
    files.openInput(1, "in.iso");
    EXPECT_EQ(runErrorNumberOf([&] { GetParam().action(files); }), GetParam().number) << GetParam().what;
}

// For the channel already open, in.iso does exist, so the number 55 comes from the channel and not
// from the file.
const MisuseCase misuseCases[] = {
    {"a missing file", [](TextFile& f) { f.openInput(3, "none.iso"); }, 53},
    {"a file in a missing directory", [](TextFile& f) { f.openInput(3, "nodir/a.iso"); }, 76},
    {"a directory as the input", [](TextFile& f) { f.openInput(3, "parts"); }, 75},
    {"an empty name", [](TextFile& f) { f.openInput(3, ""); }, 64},
    {"a channel already open", [](TextFile& f) { f.openInput(1, "in.iso"); }, 55},
    {"reading a closed channel", [](TextFile& f) { lineOf(f, 2); }, 54},
    {"asking a closed channel for its end", [](TextFile& f) { f.atEnd(2); }, 54},
};

INSTANTIATE_TEST_SUITE_P(TextFile, ChannelMisuse, testing::ValuesIn(misuseCases));

// Names go to the file system whole: it judges their length.
TEST(TextFileChannels, NamesAreNotCut) {
    MemoryFileSystem disk;
    const std::string name(300, 'n');
    // A file under the first 255 characters exists too, so a shortened name would open it and read
    // A instead of B.
    disk.addFile(name.substr(0, 255), "A");
    disk.addFile(name, "B");
    TextFile files(disk);
    files.openInput(1, name);
    EXPECT_EQ(lineOf(files, 1), "B");

    PosixFileSystem real;
    TextFile onDisk(real);
    // A component of 300 bytes is over the 255 that file systems usually allow, so here the system
    // itself refuses the name.
    EXPECT_EQ(runErrorNumberOf([&] { onDisk.openInput(1, "/tmp/" + name); }), ErrorNumber::BadFileName);
}

// The same channels on the real file system of this machine.
class PosixChannels : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes over the X's in place, so the pattern must be a writable array. Each test
        // gets a directory of its own.
        char pattern[] = "/tmp/cc300-files-XXXXXX";
        directory = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string path(const std::string& name) const { return directory + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string directory;
    PosixFileSystem disk;
};

TEST_F(PosixChannels, ErrorNumbersFollowTheMeaningOfTheFailure) {
    write("file", "x");
    TextFile files(disk);
    // The system reports ENOENT both for a missing file and for a missing directory on the way to
    // it, yet the channel must tell them apart as 53 and 76. In file/a.iso an ordinary file stands
    // where a directory should, which counts as a missing directory too.
    const struct {
        std::string name;
        int number;
    } cases[] = {
        {path("missing.iso"), 53},
        {path("nodir/a.iso"), 76},
        {path("file/a.iso"), 76},
        {directory, 75},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runErrorNumberOf([&] { files.openInput(1, c.name); }), c.number) << c.name;
        // Leaves channel 1 free even if a case did open, or the next one would raise 55.
        files.closeAll();
    }
}

TEST(PosixFailures, MapErrnoToOneNumberAndOneWording) {
    // Several codes may share a number: EACCES, EPERM, EISDIR and ENXIO all give 75, and only the
    // words tell a permission from a directory or a file of another kind.
    const struct {
        int code;
        int number;
        std::string_view words;
    } cases[] = {
        {ENOENT, 53, "file not found"},      {ENOTDIR, 76, "directory missing"},
        {EACCES, 75, "permission denied"},   {EPERM, 75, "permission denied"},
        {EISDIR, 75, "is a directory"},      {EMFILE, 67, "too many open files"},
        {ENFILE, 67, "too many open files"}, {ENOMEM, 7, "out of memory"},
        {ENOSPC, 61, "disk full"},           {EROFS, 70, "read-only file system"},
        {EIO, 57, "input/output error"},     {ENAMETOOLONG, 64, "file name too long"},
        {EBADF, 51, "bad file descriptor"},  {ENXIO, 75, "not a regular file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PosixFileSystem::failureFor(c.code), (FileSystem::FileError{c.number, c.words})) << c.code;
    }
}

}  // namespace
