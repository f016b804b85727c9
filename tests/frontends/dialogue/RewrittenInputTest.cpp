#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/posix/PosixFileSystem.h"
#include "support/ChangeAfterCounting.h"
#include "support/TemporaryDirectory.h"
#include "support/WholeProgram.h"

namespace {

// Rewritten in place between the two passes on the real disk, with its size
// and its modification time put back: the change time, which no program can
// put back, tells the change, and so does the count of lines.
TEST(ChangingInput, AnInputRewrittenWithTheSameSizeAndTimeButFewerLinesFails) {
    const TemporaryDirectory directory;
    const std::string counted = "N1 G0\r\nN2 G0\r\nN3 M30\r\n";
    const std::string rewritten = "N1 G0  N2 G0  N3 M30\r\n";
    ASSERT_EQ(counted.size(), rewritten.size());
    const std::string input = directory.write("p.iso", counted);
    struct stat before {};
    ASSERT_EQ(::stat(input.c_str(), &before), 0);

    BasicWholeProgram<PosixFileSystem> h;
    ChangeAfterCounting changing(h.progress, [&] {
        std::ofstream(input, std::ios::binary) << rewritten;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
    });
    h.run.connect(changing);
    h.keyboard.type(input + "\nn\n");
    EXPECT_EQ(h.run.execute(), 1);
    EXPECT_EQ(h.row(15, 20, 36), " Unknown error...");
    struct stat after {};
    ASSERT_EQ(::stat(input.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(TemporaryDirectory::read(input), rewritten);
    EXPECT_EQ(TemporaryDirectory::read(directory / "p.sim"), rewritten);
}

}  // namespace
