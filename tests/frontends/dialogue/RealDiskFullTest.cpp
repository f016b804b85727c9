#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "engine/BatchConversion.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/ConsoleFakes.h"
#include "support/ConvertedAsBatchRun.h"
#include "support/TemporaryDirectory.h"
#include "support/WholeProgram.h"

namespace {

// A file system of 64 KB of its own, mounted over a fresh directory for as
// long as it lives; mounting needs root.
class SmallDisk {
public:
    SmallDisk() { mounted_ = ::mount("tmpfs", (directory_ / "").c_str(), "tmpfs", 0, "size=64k") == 0; }
    ~SmallDisk() {
        if (mounted_) ::umount((directory_ / "").c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const TemporaryDirectory& directory() const { return directory_; }

private:
    TemporaryDirectory directory_;
    bool mounted_ = false;
};

// About 40 KB of blocks, so that its output does not fit beside it.
std::string program() {
    std::string text = "%\r\nDFS,P1001,FULL DISK,\r\n";
    for (int number = 1; text.size() < 40000; ++number) {
        text += "N" + std::to_string(number) + " G1 X" + std::to_string(number % 97) + " Z-2 F5000\r\n";
    }
    return text + "N99999 M30\r\n";
}

std::string fullOutput() {
    WholeProgram whole;
    whole.disk.addFile("p.iso", program());
    whole.keyboard.type("p.iso\nn\n");
    whole.run.execute();
    return whole.disk.content("p.sim");
}

// The disk really fills up in the middle of a line: the interactive run's
// output is cut back to its last whole line, and batch mode leaves no new
// output at all; the input is never changed.
TEST(RealDiskFull, LeavesWholeLinesInTheInteractiveRunAndNoOutputInBatchMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    const std::string full = fullOutput();
    {
        SmallDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << "this machine does not let root mount a tmpfs";
        const std::string input = disk.directory().write("p.iso", program());
        BasicWholeProgram<PosixFileSystem> interactive;
        interactive.keyboard.type(input + "\nn\n");
        EXPECT_EQ(interactive.run.execute(), 1);  // the dialogue again, until the keys run out
        EXPECT_EQ(interactive.row(15, 20, 36), " Unknown error...");
        const std::string output = TemporaryDirectory::read(disk.directory() / "p.sim");
        EXPECT_FALSE(output.empty());
        EXPECT_LT(output.size(), full.size());
        EXPECT_TRUE(full.starts_with(output));
        EXPECT_TRUE(output.ends_with("\r\n"));
        EXPECT_EQ(TemporaryDirectory::read(input), program());
    }
    {
        SmallDisk disk;
        ASSERT_TRUE(disk.mounted());
        const std::string input = disk.directory().write("p.iso", program());
        const std::string output = disk.directory().write("p.sim", "OLD PROGRAM\r\n");
        PosixFileSystem files;
        const FakeBreakFlag breaks;
        BatchConversion conversion(files, ProgramKind::Main, breaks);
        const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, files, input, output);
        EXPECT_FALSE(outcome.converted());
        EXPECT_EQ(outcome.words, "cannot write " + output + ": disk full");
        EXPECT_EQ(TemporaryDirectory::read(output), "OLD PROGRAM\r\n");
        EXPECT_EQ(disk.directory().files(), (std::vector<std::string>{"p.iso", "p.sim"}));
        EXPECT_EQ(TemporaryDirectory::read(input), program());
    }
}

}  // namespace
