// How an output ends on its own (finish), on the disk in memory: it takes
// its name, and only then is its folder committed, so that the name
// survives a crash; and one that fails, or goes unfinished, leaves no file
// behind where there was none, neither its temporary file nor the name it
// made to be held.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "output/ProgramOutput.h"
#include "support/FaultyFileSystem.h"

namespace {

using Policy = ProgramOutput::Policy;

// Tells in order when a file took a name, and when its folder was
// committed.
class RecordingDisk : public FaultyFileSystem {
public:
    Result nameUnnamed(int handle, const std::string& name) override {
        return noted("named", FaultyFileSystem::nameUnnamed(handle, name));
    }
    Result renameNew(const std::string& from, const std::string& to) override {
        return noted("named", FaultyFileSystem::renameNew(from, to));
    }
    Result rename(const std::string& from, const std::string& to) override {
        return noted("named", FaultyFileSystem::rename(from, to));
    }
    Result commitDirectory(const std::string& name) override {
        if (beforeFolderCommit) beforeFolderCommit();
        return noted("folder committed", FaultyFileSystem::commitDirectory(name));
    }

    std::vector<std::string> events;
    std::function<void()> beforeFolderCommit;

private:
    Result noted(const char* event, const Result& result) {
        if (!result.failed()) events.emplace_back(event);
        return result;
    }
};

// A disk that cannot rename without replacing: a new output makes its
// name, and holds it, before the rename.
class DiskWithoutRenameKeepingAFile : public RecordingDisk {
public:
    Result renameNew(const std::string&, const std::string&) override { return {noRenameKeepingAFile}; }
};

void writeProgram(ProgramOutput& output) {
    output.lines().writeLine("N10 G0");
    output.lines().writeLine("M30");
}

}  // namespace

TEST(FinishedOutput, TakesItsNameAndThenCommitsItsFolder) {
    const struct {
        const char* what;
        Policy policy;
        bool oldOutput;
        std::vector<std::string> lastEvents;
    } cases[] = {
        {"replaced", Policy::ReplaceFile, true, {"named", "folder committed"}},
        {"new", Policy::CreateFile, false, {"named", "folder committed"}},
        {"replacing a missing one", Policy::ReplaceFile, false, {"named", "folder committed"}},
        {"rewritten in place, named all along", Policy::RewriteFile, false, {"folder committed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDisk disk;
        disk.addDirectory("work");
        if (c.oldOutput) disk.addFile("work/p.sim", "N1 OLD\r\n");
        ProgramOutput output(disk, "work/p.sim", c.policy);
        ASSERT_FALSE(output.open());
        writeProgram(output);
        ASSERT_FALSE(output.finish());
        ASSERT_GE(disk.events.size(), c.lastEvents.size());
        EXPECT_EQ(std::vector<std::string>(disk.events.end() - static_cast<std::ptrdiff_t>(c.lastEvents.size()),
                                           disk.events.end()),
                  c.lastEvents);
        EXPECT_EQ(disk.content("work/p.sim"), "N10 G0\r\nM30\r\n");
    }
}

// Once named, the output is held until its folder knows the name: a
// second conversion that opens it meanwhile finds it in use, whether it
// was written without a name or under a temporary one.
TEST(FinishedOutput, IsHeldUntilItsFolderIsCommitted) {
    const struct {
        const char* what;
        Policy policy;
        bool oldOutput;
    } cases[] = {
        {"replaced", Policy::ReplaceFile, true},
        {"new", Policy::CreateFile, false},
        {"replacing a missing one", Policy::ReplaceFile, false},
    };
    for (const bool unnamedFiles : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamedFiles ? ", without a name" : ", under a temporary name"));
            RecordingDisk disk;
            if (!unnamedFiles) disk.refuseUnnamedFiles();
            disk.addDirectory("work");
            if (c.oldOutput) disk.addFile("work/p.sim", "N1 OLD\r\n");
            std::optional<ConversionFailure> second;
            disk.beforeFolderCommit = [&] {
                ProgramOutput other(disk, "work/p.sim", Policy::ReplaceFile);
                second = other.open();
            };
            ProgramOutput output(disk, "work/p.sim", c.policy);
            ASSERT_FALSE(output.open());
            writeProgram(output);
            ASSERT_FALSE(output.finish());
            ASSERT_TRUE(second.has_value());
            EXPECT_EQ(second->file, FileSystem::inUse);
            EXPECT_EQ(disk.content("work/p.sim"), "N10 G0\r\nM30\r\n");
        }
    }
}

// Where there was no output, none is left: not when the conversion goes
// unfinished, nor when the output cannot take its name.
TEST(FinishedOutput, ThatFailsLeavesNothingWhereThereWasNoOutput) {
    enum class Disk { Unnamed, TemporaryNames, NoRenameKeepingAFile };
    const struct {
        const char* what;
        Disk disk;
        Policy policy;
        bool renameFails;
    } cases[] = {
        {"new, its name refused", Disk::Unnamed, Policy::CreateFile, true},
        {"new under a temporary name, its name refused", Disk::TemporaryNames, Policy::CreateFile, true},
        {"new, its name made and held, then refused", Disk::NoRenameKeepingAFile, Policy::CreateFile, true},
        {"replacing a missing one, unfinished", Disk::Unnamed, Policy::ReplaceFile, false},
        {"replacing a missing one, its name refused", Disk::Unnamed, Policy::ReplaceFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DiskWithoutRenameKeepingAFile withoutRename;
        RecordingDisk usual;
        RecordingDisk& disk = c.disk == Disk::NoRenameKeepingAFile ? withoutRename : usual;
        if (c.disk != Disk::Unnamed) disk.refuseUnnamedFiles();
        disk.addDirectory("work");
        if (c.renameFails) disk.failCall(FaultyFileSystem::Call::Rename, 1);
        {
            ProgramOutput output(disk, "work/p.sim", c.policy);
            ASSERT_FALSE(output.open());
            writeProgram(output);
            if (c.renameFails) {
                EXPECT_TRUE(output.finish().has_value());
                EXPECT_TRUE(disk.failed());
            }
        }
        EXPECT_EQ(disk.names(), std::set<std::string>{});
        EXPECT_EQ(disk.openHandles(), 0);
    }
}

namespace {

// Tells the steps in which the written program went to storage.
class SteppingDisk : public MemoryFileSystem {
public:
    void writeOut(int, std::uint64_t from, std::uint64_t count) override { steps.emplace_back(from, count); }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
};

}  // namespace

// An output made only whole goes to storage in steps, one after the other
// over all of it that was written, until a break stops them; it is then
// abandoned as any unfinished output. Other outputs are left to their
// commit.
TEST(FinishedOutput, GoesToStorageInStepsThatABreakStops) {
    using Steps = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    const struct {
        const char* what;
        Policy policy;
        std::size_t stopAfter;  // steps
        bool whole;
        Steps steps;
    } cases[] = {
        {"a new file", Policy::CreateFile, 99, true, {{0, 6}, {6, 6}, {12, 1}}},
        {"a replaced file, a break after one step", Policy::ReplaceFile, 1, false, {{0, 6}}},
        {"rewritten in place", Policy::RewriteFile, 99, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SteppingDisk disk;
        disk.addDirectory("work");
        {
            ProgramOutput output(disk, "work/p.sim", c.policy);
            ASSERT_FALSE(output.open());
            writeProgram(output);
            output.lines().flush();
            EXPECT_EQ(output.writeOutInSteps([&] { return disk.steps.size() >= c.stopAfter; }, 6), c.whole);
            EXPECT_EQ(disk.steps, c.steps);
        }
        EXPECT_EQ(disk.openHandles(), 0);
    }
}
