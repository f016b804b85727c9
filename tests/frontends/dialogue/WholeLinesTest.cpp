#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/BatchConversion.h"
#include "support/ConsoleFakes.h"
#include "support/ConvertedAsBatchRun.h"
#include "support/MemoryFileSystem.h"
#include "support/WholeProgram.h"

namespace {

// A program of every rule, long enough that a disk can fill in any of its
// lines.
std::string program() {
    std::string text = "%\r\nDFS,P1001,FLANGE 40,1\r\n";
    for (int number = 1; number <= 40; ++number) {
        const std::string n = "N" + std::to_string(number * 10);
        text += number % 9 == 0 ? "MSG STEP " + n + "\r\n" : n + " G1 X" + std::to_string(number) + " Z-2 F5000\r\n";
    }
    return text + "N999 M30\r\n";
}

std::string interactiveOutput(MemoryFileSystem* limitedTo, std::size_t room, int* status = nullptr) {
    WholeProgram whole;
    whole.disk.addFile("p.iso", program());
    if (limitedTo != nullptr) whole.disk.limitRoom(room);
    whole.keyboard.type("p.iso\nn\n");
    const int ended = whole.run.execute();
    if (status != nullptr) *status = ended;
    EXPECT_EQ(whole.disk.content("p.iso"), program());
    return whole.disk.content("p.sim");
}

// A disk that fills up anywhere in a line: the run shows the general
// message, and the output is the beginning of the full output, ending with
// a whole line, never half a block.
TEST(WholeLines, AFullDiskInTheInteractiveRunLeavesWholeLinesOnly) {
    MemoryFileSystem unused;
    const std::string full = interactiveOutput(nullptr, 0);
    ASSERT_FALSE(full.empty());
    for (std::size_t room = 0; room < full.size(); room += 7) {
        SCOPED_TRACE(room);
        int status = -1;
        const std::string output = interactiveOutput(&unused, room, &status);
        EXPECT_EQ(status, 1);  // the dialogue again, until the keys run out
        EXPECT_TRUE(full.starts_with(output));
        EXPECT_TRUE(output.empty() || output.ends_with("\r\n"));
        EXPECT_LE(output.size(), room);
    }
}

TEST(WholeLines, AFailingCommitIsAWriteFailureAndShowsNoFinalMessage) {
    WholeProgram whole;
    whole.disk.addFile("p.iso", program());
    whole.disk.failCommits();
    whole.keyboard.type("p.iso\nn\n");
    EXPECT_EQ(whole.run.execute(), 1);
    EXPECT_EQ(whole.disk.commits(), 1);
    EXPECT_EQ(whole.row(15, 20, 36), " Unknown error...");
    EXPECT_EQ(whole.row(12, 21, 45), std::string(25, ' '));
}

TEST(WholeLines, TheFinalMessageComesAfterTheOutputIsCommitted) {
    WholeProgram whole;
    whole.disk.addFile("p.iso", program());
    whole.keyboard.type("p.iso\nn\n");
    EXPECT_EQ(whole.run.execute(), 0);
    EXPECT_EQ(whole.disk.commits(), 1);
}

// A break flag that is set once it has been looked at a given number of
// times: a signal in the middle of a file.
class BreakAfter : public BreakFlag {
public:
    explicit BreakAfter(int looks) : looksLeft_(looks) {}
    bool isSet() const override { return looksLeft_-- <= 0; }
    int exitStatus() const override { return 143; }
    void clear() override {}

private:
    mutable int looksLeft_;
};

// A disk whose input grows after its first read, as a file being written
// while it is converted.
class GrowingDisk : public MemoryFileSystem {
public:
    Transferred read(int handle, char* into, std::size_t count) override {
        const Transferred got = MemoryFileSystem::read(handle, into, count);
        if (!grown_) {
            grown_ = true;
            addFileKeepingIt("p.iso", "N2 G1 X");
        }
        return got;
    }

private:
    void addFileKeepingIt(const std::string& name, const std::string& more) {
        // Appended through a writer, so that open readers see the same file.
        const Opened opened = openForWriting(name);
        const int handle = opened.handle;
        const std::optional<Status> found = status(handle);
        truncate(handle, found->size);
        write(handle, more.data(), more.size());
        close(handle);
    }
    bool grown_ = false;
};

struct BatchFailureCase {
    const char* what;
    std::size_t room;  // bytes the disk takes; SIZE_MAX: no limit
    bool failCommits;
    int breakAfterLooks;  // a break after this many blocks; -1: none
    const char* failure;  // the words, or "" for an interruption
};

// A file that fails, or is interrupted, leaves no new output, no temporary
// file, and any old output exactly as it was.
TEST(WholeLines, ABatchFileThatFailsLeavesTheOldOutputAsItWas) {
    const BatchFailureCase cases[] = {
        {"disk full at once", 0, false, -1, "cannot write p.sim: disk full"},
        {"disk full in a line", 333, false, -1, "cannot write p.sim: disk full"},
        {"failing commit", SIZE_MAX, true, -1, "cannot write p.sim: input/output error"},
        {"break at the first block", SIZE_MAX, false, 0, ""},
        {"break in the middle", SIZE_MAX, false, 20, ""},
    };
    for (const BatchFailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileSystem disk;
        disk.addFile("p.iso", program());
        disk.addFile("p.sim", "OLD PROGRAM\r\n");
        disk.limitRoom(c.room);
        if (c.failCommits) disk.failCommits();
        const BreakAfter breaks(c.breakAfterLooks < 0 ? 1 << 30 : c.breakAfterLooks);
        BatchConversion conversion(disk, ProgramKind::Main, breaks);
        const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, "p.iso", "p.sim");
        EXPECT_FALSE(outcome.converted());
        EXPECT_EQ(outcome.interrupted(), std::string(c.failure).empty());
        if (!outcome.interrupted()) {
            EXPECT_EQ(outcome.words, c.failure);
        }
        EXPECT_EQ(disk.content("p.sim"), "OLD PROGRAM\r\n");
        EXPECT_EQ(disk.content("p.iso"), program());
        EXPECT_EQ(disk.names(), (std::set<std::string>{"p.iso", "p.sim"}));
        EXPECT_EQ(disk.openHandles(), 0);
    }
}

TEST(WholeLines, ABatchFileThatConvertsReplacesTheOldOutputWhole) {
    MemoryFileSystem disk;
    disk.addFile("p.iso", program());
    disk.addFile("p.sim", "OLD PROGRAM\r\n");
    const FakeBreakFlag breaks;
    BatchConversion conversion(disk, ProgramKind::Main, breaks);
    EXPECT_TRUE(convertedAsBatchRun(conversion, disk, "p.iso", "p.sim").converted());
    EXPECT_EQ(disk.content("p.sim"), interactiveOutput(nullptr, 0));
    EXPECT_EQ(disk.names(), (std::set<std::string>{"p.iso", "p.sim"}));
    EXPECT_EQ(disk.commits(), 1);
}

TEST(WholeLines, AnInputThatGrowsWhileBatchModeReadsItFails) {
    GrowingDisk disk;
    disk.addFile("p.iso", "N1 G0\r\n");
    const FakeBreakFlag breaks;
    BatchConversion conversion(disk, ProgramKind::Main, breaks);
    const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, "p.iso", "p.sim");
    EXPECT_FALSE(outcome.converted());
    EXPECT_EQ(outcome.words, "the input changed while it was read");
    EXPECT_FALSE(disk.exists("p.sim"));
}

}  // namespace
