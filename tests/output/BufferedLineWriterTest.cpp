/*
 * Runs BufferedLineWriter against real files through PosixFileSystem and against MemoryFileSystem,
 * and judges it by the bytes that end up in the file. Lines pass through the writer's buffer to a
 * handle that the test opens and closes itself, so flush has to come before the close. Failed
 * writes arrive as ConversionFailed, after which the tests check that the file was cut back to a
 * whole line. Buffer capacity and disk room are varied around fixed lines, because neither may
 * change which bytes are written.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/ConversionFailure.h"
#include "core/RunError.h"
#include "output/BufferedLineWriter.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/TemporaryDirectory.h"

namespace {

TEST(BufferedLineWriter, WritesEveryLineWithCrLfWhateverTheBufferSize) {
    // The 300-character line is longer than the three small buffers, empty lines must still give a
    // bare CR LF, and the lone LF inside the last entry has to pass through unchanged.
    const std::vector<std::string> lines = {"", "N1 G0", std::string(300, 'A'), "B", "", "N2\nZ1"};
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";

    for (const std::size_t capacity :
         {std::size_t{2}, std::size_t{7}, std::size_t{64}, BufferedLineWriter::defaultCapacity}) {
        SCOPED_TRACE(capacity);
        TemporaryDirectory directory;
        const std::string name = directory / "out";
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
        PosixFileSystem disk;
        BufferedLineWriter writer(disk, descriptor, capacity);
        for (const std::string& line : lines) writer.writeLine(line);
        writer.flush();
        ::close(descriptor);
        EXPECT_EQ(TemporaryDirectory::read(name), expected);
    }
}

// Lines that already stand one after the other go out as writeLine puts
// each: the same bytes, and on a disk that fills up the same lines taken
// before the failure, whatever the buffer's size.
TEST(BufferedLineWriter, WritesLinesThatStandTogetherAsOneByOne) {
    const std::vector<std::string> lines = {"N1 G0", "", std::string(20, 'A'), "B", "N2 X1", std::string(9, 'C'), "D"};
    // These 15 bytes stand in front of the lines in the same string and must never reach the file,
    // which shows that writeLines honours its start offset.
    const std::string before = "earlier lines\r\n";
    std::string bytes = before;
    std::vector<std::size_t> ends;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
        // Each end is an offset into the whole string, past the line's CR LF: the first three are
        // 22, 24 and 46, counted with the 15 bytes in front.
        ends.push_back(bytes.size());
    }
    struct Written {
        std::size_t taken = 0;
        bool failed = false;
        std::string file;
    };
    auto write = [&](std::size_t capacity, std::size_t room, bool oneByOne) {
        MemoryFileSystem disk;
        disk.addFile("out", "");
        const FileSystem::Opened opened = disk.openForWriting("out");
        disk.limitRoom(room);
        // Declared outside the try so that the count of lines taken survives an exception; the
        // writer lives inside it, and so is gone before the handle is closed.
        Written written;
        try {
            BufferedLineWriter writer(disk, opened.handle, capacity);
            if (oneByOne) {
                for (const std::string& line : lines) {
                    writer.writeLine(line);
                    // Counted only after writeLine returns, so a line whose write throws is not
                    // taken.
                    ++written.taken;
                }
            } else {
                writer.writeLines(bytes, before.size(), ends, written.taken);
            }
            writer.flush();
        } catch (const ConversionFailed&) {
            written.failed = true;
        }
        disk.close(opened.handle);
        written.file = disk.content("out");
        return written;
    };
    for (const std::size_t capacity : {std::size_t{2}, std::size_t{8}, std::size_t{16}, std::size_t{64}}) {
        // The lines end at 7, 9, 31, 34, 41, 52 and 55 bytes. Room for 9 stops exactly at a line's
        // end, 30 is one byte short of one, 45 falls inside the line of C's, and the largest
        // size_t never runs out.
        for (const std::size_t room :
             {std::size_t{0}, std::size_t{9}, std::size_t{30}, std::size_t{45}, static_cast<std::size_t>(-1)}) {
            SCOPED_TRACE("a buffer of " + std::to_string(capacity) + " bytes, room for " + std::to_string(room));
            const Written oneByOne = write(capacity, room, true);
            const Written together = write(capacity, room, false);
            EXPECT_EQ(together.taken, oneByOne.taken);
            EXPECT_EQ(together.failed, oneByOne.failed);
            EXPECT_EQ(together.file, oneByOne.file);
        }
    }
}

// Written in pages, every write that makes room ends on a page of the
// file, and the bytes are the same; a disk that fills up anywhere still
// leaves whole lines only, the head of a line cut at a page taken back too.
TEST(BufferedLineWriter, InPagesEndsEachWriteOnAPageAndLeavesWholeLines) {
    class RecordingDisk final : public MemoryFileSystem {
    public:
        Transferred write(int handle, const char* from, std::size_t count) override {
            const Transferred put = MemoryFileSystem::write(handle, from, count);
            // Noted after the write, so each entry is the offset in the file at which that write
            // ended.
            sizes.push_back(content("out").size());
            return put;
        }
        std::vector<std::size_t> sizes;  // of the file after each write
    };
    std::vector<std::string> lines;
    std::string expected;
    for (int number = 0; expected.size() < 500000; ++number) {
        // Lengths jump about (0, 37, 74, up to 222, then 9 for number 7), so that lines straddle
        // page ends at varying places.
        lines.push_back("N" + std::to_string(number) + std::string(static_cast<std::size_t>(number * 37 % 250), 'X'));
        expected += lines.back() + "\r\n";
    }
    constexpr std::size_t page = BufferedLineWriter::pageSize;
    for (const std::size_t room : {std::size_t{0}, std::size_t{100}, page - 1, page, page + 1, 2 * page + 5,
                                   3 * page + 7, 5 * page / 2, static_cast<std::size_t>(-1)}) {
        SCOPED_TRACE("room for " + std::to_string(room));
        RecordingDisk disk;
        disk.addFile("out", "");
        const FileSystem::Opened opened = disk.openForWriting("out");
        disk.limitRoom(room);
        bool failed = false;
        try {
            BufferedLineWriter writer(disk, opened.handle, BufferedLineWriter::pagedCapacity, true);
            for (const std::string& line : lines) writer.writeLine(line);
            writer.flush();
        } catch (const ConversionFailed&) {
            failed = true;
        }
        disk.close(opened.handle);
        const std::string file = disk.content("out");
        // Running out of room must surface as an exception, and only when the program is larger
        // than the room.
        EXPECT_EQ(failed, room < expected.size());
        if (!failed) {
            EXPECT_EQ(file, expected);
            ASSERT_FALSE(disk.sizes.empty());
            // The last write is left out: it is the flush of what remains and may end inside a
            // page.
            for (std::size_t write = 0; write + 1 < disk.sizes.size(); ++write) EXPECT_EQ(disk.sizes[write] % page, 0U);
        } else {
            EXPECT_TRUE(expected.starts_with(file));
            // With room for 100 bytes, the first lines end at 4, 45 and 123, so the third cannot
            // stay and no part of it may be left. An empty file is right when not even one line
            // fits.
            EXPECT_TRUE(file.empty() || file.ends_with("\r\n")) << file.size();
        }
    }
}

TEST(BufferedLineWriter, ReportsAFullDevice) {
    // On Linux this device opens normally but refuses every write as if the disk were full.
    const int descriptor = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(descriptor, 0);
    PosixFileSystem disk;
    BufferedLineWriter writer(disk, descriptor);
    writer.writeLine("N1 G0");
    try {
        writer.flush();
        // Without this, a flush that throws nothing would let the test pass unchecked.
        ADD_FAILURE() << "the write to a full device succeeded";
    } catch (const ConversionFailed& failed) {
        EXPECT_EQ(failed.failure().cause, ConversionFailure::Cause::WriteOutput);
        EXPECT_EQ(failed.failure().number, ErrorNumber::DiskFull);
        EXPECT_EQ(failed.failure().file.words, "disk full");
    }
    ::close(descriptor);
}

// A file size limit cuts a write short in the middle of a line, as a disk
// that fills up does; the limit is set in a child process of its own.
TEST(BufferedLineWriter, CutsAShortWriteBackToTheLastWholeLine) {
    const std::string line(28, 'N');  // 30 bytes with its CR LF
    const struct {
        std::size_t bytesBefore;  // already in the file, which is appended to
        // The limit is 1000 bytes and a line takes 30. From an empty file 33 lines fit, 990 bytes;
        // after 95 bytes 30 lines fit, 95 + 900 = 995. The cut must therefore count from where the
        // appended lines begin.
        off_t expectedSize;
    } cases[] = {{0, 990}, {95, 995}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesBefore);
        TemporaryDirectory directory;
        const std::string name = directory.write("out", std::string(c.bytesBefore, 'x'));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports only through its exit status, as a failed expectation here would not
        // reach the parent. Leaving by _exit skips the destructors and exit handlers it copied
        // from the parent.
        if (child == 0) {
            // By default this signal would kill the child at the limit; ignored, it lets the write
            // come back short or with an error.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1000, 1000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const int descriptor = ::open(name.c_str(), O_WRONLY | O_APPEND);
            PosixFileSystem disk;
            BufferedLineWriter writer(disk, descriptor, 4096);
            // All 100 lines make 3000 bytes and fit the 4096-byte buffer, so nothing needs writing
            // until the flush inside the try.
            for (int count = 0; count < 100; ++count) writer.writeLine(line);
            try {
                writer.flush();
            } catch (const ConversionFailed& failed) {
                ::_exit(failed.failure().file.words == "file too large" ? 0 : 1);
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string content = TemporaryDirectory::read(name);
        EXPECT_EQ(static_cast<off_t>(content.size()), c.expectedSize);
        EXPECT_EQ(content.substr(0, c.bytesBefore), std::string(c.bytesBefore, 'x'));
        EXPECT_TRUE(content.ends_with(line + "\r\n"));
    }
}

}  // namespace
