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

TEST(TextFileChannels, OutputLinesEndWithCrLfAndAnExistingFileIsEmptied) {
    MemoryFileSystem disk;
    disk.addFile("out.sim", "old content");
    TextFile files(disk);
    files.openOutput(2, "out.sim");
    EXPECT_EQ(disk.content("out.sim"), "");
    files.writeLine(2, "N10 G0");
    files.writeLine(2, "");
    EXPECT_EQ(disk.content("out.sim"), "N10 G0\r\n\r\n");
}

TEST(TextFileChannels, CloseAllClosesEveryChannelAndMayBeRepeated) {
    MemoryFileSystem disk;
    disk.addFile("in.iso", "A");
    TextFile files(disk);
    files.openInput(1, "in.iso");
    files.openOutput(2, "out.sim");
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
    files.openInput(1, "in.iso");
    EXPECT_EQ(runErrorNumberOf([&] { GetParam().action(files); }), GetParam().number) << GetParam().what;
}

const MisuseCase misuseCases[] = {
    {"a missing file", [](TextFile& f) { f.openInput(3, "none.iso"); }, 53},
    {"a file in a missing directory", [](TextFile& f) { f.openInput(3, "nodir/a.iso"); }, 76},
    {"a directory as the input", [](TextFile& f) { f.openInput(3, "parts"); }, 75},
    {"a directory as the output", [](TextFile& f) { f.openOutput(3, "parts"); }, 75},
    {"an output in a missing directory", [](TextFile& f) { f.openOutput(3, "nodir/a.sim"); }, 76},
    {"an empty name", [](TextFile& f) { f.openInput(3, ""); }, 64},
    {"a channel already open", [](TextFile& f) { f.openOutput(1, "out.sim"); }, 55},
    {"the input file as the output", [](TextFile& f) { f.openOutput(2, "in.iso"); }, 55},
    {"writing to the input channel", [](TextFile& f) { f.writeLine(1, "x"); }, 54},
    {"reading a closed channel", [](TextFile& f) { lineOf(f, 2); }, 54},
    {"asking a closed channel for its end", [](TextFile& f) { f.atEnd(2); }, 54},
    {"writing a closed channel", [](TextFile& f) { f.writeLine(2, "x"); }, 54},
};

INSTANTIATE_TEST_SUITE_P(TextFile, ChannelMisuse, testing::ValuesIn(misuseCases));

TEST(TextFileChannels, TheInputAsItsOwnOutputIsLeftUntouched) {
    MemoryFileSystem disk;
    disk.addFile("part.sim", "N10\r\n");
    TextFile files(disk);
    files.openInput(1, "part.sim");
    EXPECT_EQ(runErrorNumberOf([&] { files.openOutput(2, "part.sim"); }), 55);
    EXPECT_EQ(disk.content("part.sim"), "N10\r\n");
    EXPECT_EQ(lineOf(files, 1), "N10");
}

TEST(TextFileChannels, AFullDiskRaises61AndKeepsTheWholeLinesBefore) {
    MemoryFileSystem disk;
    TextFile files(disk);
    files.openOutput(2, "out.sim");
    files.writeLine(2, "N10");
    disk.limitRoom(3);
    EXPECT_EQ(runErrorNumberOf([&] { files.writeLine(2, "N20 G0"); }), 61);
}

// Names go to the file system whole: it judges their length.
TEST(TextFileChannels, NamesAreNotCut) {
    MemoryFileSystem disk;
    const std::string name(300, 'n');
    disk.addFile(name.substr(0, 255), "A");
    disk.addFile(name, "B");
    TextFile files(disk);
    files.openInput(1, name);
    EXPECT_EQ(lineOf(files, 1), "B");

    PosixFileSystem real;
    TextFile onDisk(real);
    EXPECT_EQ(runErrorNumberOf([&] { onDisk.openInput(1, "/tmp/" + name); }), ErrorNumber::BadFileName);
}

// The same channels on the real file system of this machine.
class PosixChannels : public testing::Test {
protected:
    void SetUp() override {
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
    const struct {
        std::string name;
        bool output;
        int number;
    } cases[] = {
        {path("missing.iso"), false, 53},
        {path("nodir/a.iso"), false, 76},
        {path("file/a.iso"), false, 76},
        {directory, false, 75},
        {directory, true, 75},
        {path("nodir/a.sim"), true, 76},
        {"/dev/full/x", true, 76},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runErrorNumberOf([&] {
                      if (c.output)
                          files.openOutput(2, c.name);
                      else
                          files.openInput(1, c.name);
                  }),
                  c.number)
            << c.name;
        files.closeAll();
    }
}

TEST_F(PosixChannels, AFullDeviceRaises61) {
    std::filesystem::create_symlink("/dev/full", path("full.sim"));
    TextFile files(disk);
    files.openOutput(2, path("full.sim"));
    EXPECT_EQ(runErrorNumberOf([&] { files.writeLine(2, "N10"); }), 61);
}

TEST_F(PosixChannels, ALinkToTheInputIsTheSameFile) {
    write("part.iso", "N10\r\n");
    std::filesystem::create_symlink(path("part.iso"), path("part.sim"));
    TextFile files(disk);
    files.openInput(1, path("part.iso"));
    EXPECT_EQ(runErrorNumberOf([&] { files.openOutput(2, path("part.sim")); }), 55);
    files.closeAll();
    std::ifstream kept(path("part.iso"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "N10\r\n");
}

TEST(PosixFailures, MapErrnoToOneNumberAndOneWording) {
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
