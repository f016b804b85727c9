/*
 * These tests give ProgramTree::expand a disk, the named files and directories and a set of
 * options, then compare the items and output folders it returns with literal lists. Order,
 * patterns and mirrored folders are tried on an in-memory disk; symbolic links, devices and pipes
 * need a real temporary directory. Most tests on the real disk enter that directory first, so that
 * the expected names stay relative. The working directory belongs to the whole process, so a scope
 * object puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/ProgramTree.h"
#include "support/MemoryFileSystem.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix/PosixFileSystem.h"
#include "support/RedirectedFileSystem.h"
#include "support/TemporaryDirectory.h"
#endif

// The tree joins names with the system's separator, and the names of the
// in-memory disk are POSIX names: these tests run on Linux; the Windows
// program's trees are tried under wine against the Linux program.
#ifndef _WIN32
namespace {

using Folder = ProgramTree::Folder;

// An archive in memory: programs in several letter cases, a note, an empty
// folder and a folder whose programs lie one level further down.
void makeArchive(MemoryFileSystem& disk) {
    for (const char* directory :
         {"progs", "progs/sub", "progs/sub/deeper", "progs/empty", "progs/middle", "progs/middle/inner"}) {
        disk.addDirectory(directory);
    }
    // "A.ISO" and "b.iso" tell byte order from alphabetical luck: "A" is 0x41 and "b" 0x62, so
    // upper case comes first. "single.txt" lies outside "progs" and has no program ending, which
    // shows that a file named directly is not filtered.
    for (const char* file : {"progs/b.iso", "progs/A.ISO", "progs/notes.txt", "progs/zz.iso", "progs/sub/c.iso",
                             "progs/sub/deeper/d.Iso", "progs/middle/inner/e.iso", "single.txt"}) {
        disk.addFile(file, "%\r\n");
    }
}

// An empty include list leaves the tree its own pattern, which the tests below see as "*.iso" and
// which takes "A.ISO" and "d.Iso" as well. Without an output directory, the items carry none
// either.
ProgramTree::Options options(bool recursive, bool followLinks = false, std::vector<std::string> include = {},
                             std::optional<std::string> outputDirectory = {}) {
    ProgramTree::Options chosen;
    chosen.recursive = recursive;
    chosen.followLinks = followLinks;
    chosen.include = std::move(include);
    chosen.outputDirectory = std::move(outputDirectory);
    return chosen;
}

// Takes the items as they come, including those that stand for a directory without programs or a
// missing file, so a comparison also catches an item too many.
std::vector<std::string> inputsOf(const ProgramTree::Expansion& expansion) {
    std::vector<std::string> inputs;
    for (const ProgramTree::Item& item : expansion.items) inputs.push_back(item.input);
    return inputs;
}

// A subdirectory is walked at its own place among the names of its parent, not after the files: in
// the recursive case "middle" and "sub" come between "b.iso" and "zz.iso".
TEST(ProgramTree, ListsTheProgramsOfEachDirectoryInByteOrderDepthFirst) {
    MemoryFileSystem disk;
    makeArchive(disk);
    // Names keep the order they were given in, and a directory named twice is listed twice.
    // Patterns that are given mind the letter case on this disk: "*.ISO" takes "A.ISO" but not
    // "b.iso". A missing file remains as an item instead of vanishing from the list.
    const struct {
        std::vector<std::string> names;
        ProgramTree::Options options;
        std::vector<std::string> inputs;
    } cases[] = {
        {{"progs"}, options(false), {"progs/A.ISO", "progs/b.iso", "progs/zz.iso"}},
        {{"single.txt", "progs"}, options(false), {"single.txt", "progs/A.ISO", "progs/b.iso", "progs/zz.iso"}},
        {{"progs"},
         options(true),
         {"progs/A.ISO", "progs/b.iso", "progs/middle/inner/e.iso", "progs/sub/c.iso", "progs/sub/deeper/d.Iso",
          "progs/zz.iso"}},
        {{"progs/sub", "progs/sub"},
         options(true),
         {"progs/sub/c.iso", "progs/sub/deeper/d.Iso", "progs/sub/c.iso", "progs/sub/deeper/d.Iso"}},
        {{"progs"}, options(false, false, {"*.txt", "*.ISO"}), {"progs/A.ISO", "progs/notes.txt"}},
        {{"progs/empty"}, options(true), {"progs/empty"}},  // named for having no programs
        {{"missing.iso"}, options(true), {"missing.iso"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front() + (c.options.recursive ? " recursive" : ""));
        EXPECT_EQ(inputsOf(ProgramTree::expand(disk, c.names, c.options)), c.inputs);
    }
}

// A disk that compares names as Windows does: letters in either case are
// the same, and a listing shows them in that order.
class CaseBlindDisk : public MemoryFileSystem {
public:
    NameGlob::LetterCase letterCase() override { return NameGlob::asciiCaseIgnored; }
    // Names that differ only in case compare as equal here, neither before the other, as a strict
    // order for sorting requires.
    bool listsBefore(std::string_view a, std::string_view b) override {
        const auto lower = [](std::string_view name) {
            std::string lowered(name);
            // Only the 26 ASCII capitals change: "C" is 67, and 67 - 65 + 97 gives 99, "c". Other
            // bytes stay as they are.
            for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            return lowered;
        };
        return lower(a) < lower(b);
    }
};

TEST(ProgramTree, TheFileSystemSaysTheOrderAndWhetherLetterCaseCounts) {
    CaseBlindDisk disk;
    disk.addDirectory("progs");
    // In plain byte order "C.Nc" would come before "b.nc"; the expected lists have it after, so
    // they hold only if the tree asks the disk for its order. ".d.nc" leads because "." sorts
    // below the letters.
    for (const char* file : {"progs/b.nc", "progs/A.NC", "progs/C.Nc", "progs/.d.nc", "progs/z.txt"}) {
        disk.addFile(file, "%\r\n");
    }
    const struct {
        std::vector<std::string> include;
        std::vector<std::string> inputs;
    } cases[] = {
        {{"*.nc"}, {"progs/.d.nc", "progs/A.NC", "progs/b.nc", "progs/C.Nc"}},
        {{"[a-b]*"}, {"progs/A.NC", "progs/b.nc"}},
        {{"*.TXT"}, {"progs/z.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.include.front());
        EXPECT_EQ(inputsOf(ProgramTree::expand(disk, {"progs"}, options(false, false, c.include))), c.inputs);
    }
}

// A directory that yields nothing stays in the list as one item that is no program and carries the
// patterns tried, in the order given.
TEST(ProgramTree, ANamedDirectoryWithoutProgramsStandsWithThePatternsThatMatchedNothing) {
    MemoryFileSystem disk;
    makeArchive(disk);
    const struct {
        std::string name;
        ProgramTree::Options options;
        std::vector<std::string> unmatched;
    } cases[] = {
        {"progs/empty", options(true), {"*.iso"}},
        {"progs/middle", options(false), {"*.iso"}},  // its program lies further down
        {"progs", options(true, false, {"*.NC", "*.nc"}), {"*.NC", "*.nc"}},
        {"progs", options(false, false, {""}), {""}},
        {"progs/middle", options(true), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file in front always gives one item, so whatever the directory gave is at the back.
        const ProgramTree::Expansion expansion = ProgramTree::expand(disk, {"single.txt", c.name}, c.options);
        ASSERT_FALSE(expansion.items.empty());
        const ProgramTree::Item& last = expansion.items.back();
        // An empty list marks the row whose directory does hold a program further down; its last
        // item must then be an ordinary program.
        if (c.unmatched.empty()) {
            EXPECT_TRUE(last.isProgram());
            continue;
        }
        // One item for "single.txt" and one for the directory itself.
        EXPECT_EQ(expansion.items.size(), 2U);
        EXPECT_EQ(last.input, c.name);
        EXPECT_EQ(last.unmatched, c.unmatched);
        EXPECT_FALSE(last.isProgram());
    }
}

// A named file goes straight into the output directory, while a named directory keeps its own name
// below it.
TEST(ProgramTree, MirrorsTheTreeBelowTheOutputDirectoryMakingOnlyFoldersThatReceiveOutputs) {
    MemoryFileSystem disk;
    makeArchive(disk);
    const ProgramTree::Expansion expansion =
        ProgramTree::expand(disk, {"single.txt", "progs"}, options(true, false, {}, "out"));
    std::vector<std::optional<std::string>> directories;
    for (const ProgramTree::Item& item : expansion.items) directories.push_back(item.outputDirectory);
    // One entry for each item in the order of the walk: "single.txt", "A.ISO", "b.iso", "e.iso",
    // "c.iso", "d.Iso", "zz.iso".
    const std::vector<std::optional<std::string>> expected = {
        "out",      "out/progs", "out/progs", "out/progs/middle/inner", "out/progs/sub", "out/progs/sub/deeper",
        "out/progs"};
    EXPECT_EQ(directories, expected);
    // Parents come before their children, so the folders can be made in this order.
    // "out/progs/middle" is listed although no output lands in it directly, because "inner" needs
    // it; "progs/empty" gets no folder, and "out" itself is not listed.
    const std::vector<Folder> folders = {
        {"out/progs", "progs"},
        {"out/progs/middle", "progs/middle"},
        {"out/progs/middle/inner", "progs/middle/inner"},
        {"out/progs/sub", "progs/sub"},
        {"out/progs/sub/deeper", "progs/sub/deeper"},
    };
    EXPECT_EQ(expansion.folders, folders);

    // Without an output directory there is no tree to mirror, so no folder is asked for and the
    // items name no directory.
    const ProgramTree::Expansion beside = ProgramTree::expand(disk, {"progs"}, options(true));
    EXPECT_TRUE(beside.folders.empty());
    for (const ProgramTree::Item& item : beside.items) EXPECT_FALSE(item.outputDirectory) << item.input;
}

// Works in a directory for a while, and goes back where it was.
class WorkingDirectory {
public:
    // The old directory is read in the initializer, before the change in the body; the other way
    // round, the destructor would return to the new one.
    explicit WorkingDirectory(const std::string& name) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(name);
    }
    ~WorkingDirectory() { std::filesystem::current_path(before_); }
    // A copy would change the directory back a second time, at the end of its own scope.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path before_;
};

// On a real disk: symbolic links to directories, one of them a loop, and
// the names a copy of a directory takes.
class ProgramTreeOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "progs/sub");
        std::filesystem::create_directories(root / "other");
        root.write("progs/a.iso", "%\r\n");
        root.write("progs/sub/b.iso", "%\r\n");
        root.write("other/c.iso", "%\r\n");
        // A relative link target is resolved from the folder that holds the link, so "../other" in
        // "progs" means "other" under the root.
        std::filesystem::create_directory_symlink("../other", root / "progs/link");
        // From "progs/sub" the target ".." is "progs", which closes the loop.
        std::filesystem::create_directory_symlink("..", root / "progs/sub/up");
        std::filesystem::create_symlink("a.iso", root / "progs/alias.iso");
    }

    // Splits the items in two: those with a warning go to `warnings` as "input: warning", the
    // others are returned. Warnings are appended, so a caller that passes the same vector twice
    // sees both calls' lines.
    std::vector<std::string> expanded(const std::vector<std::string>& names, ProgramTree::Options options,
                                      std::vector<std::string>* warnings = nullptr) {
        RedirectedFileSystem disk(-1, -1, -1);
        // Declared before the walk and undone on return, so the names in the results are relative
        // to the root and do not hold the temporary path.
        const WorkingDirectory inRoot(root / "");
        const ProgramTree::Expansion expansion = ProgramTree::expand(disk, names, options);
        std::vector<std::string> inputs;
        for (const ProgramTree::Item& item : expansion.items) {
            if (item.warning.empty()) {
                inputs.push_back(item.input);
            } else if (warnings != nullptr) {
                warnings->push_back(item.input + ": " + item.warning);
            }
        }
        folders = expansion.folders;
        return inputs;
    }

    TemporaryDirectory root;
    std::vector<Folder> folders;
};

// The option concerns links to directories only: "alias.iso", a link to a file, is listed with and
// without it. A directory link that is not followed is passed over without a warning.
TEST_F(ProgramTreeOnDisk, FollowsLinksToDirectoriesOnlyWhenAskedAndNeverEntersALoop) {
    std::vector<std::string> warnings;
    EXPECT_EQ(expanded({"progs"}, options(true), &warnings),
              (std::vector<std::string>{"progs/a.iso", "progs/alias.iso", "progs/sub/b.iso"}));
    // The next call adds to the same vector, so its single expected warning depends on this one
    // being empty.
    EXPECT_TRUE(warnings.empty());

    EXPECT_EQ(expanded({"progs"}, options(true, true), &warnings),
              (std::vector<std::string>{"progs/a.iso", "progs/alias.iso", "progs/link/c.iso", "progs/sub/b.iso"}));
    EXPECT_EQ(warnings, std::vector<std::string>{"progs/sub/up: recursive directory loop"});

    // A link named on the command line is the directory the user meant.
    EXPECT_EQ(expanded({"progs/link"}, options(false)), std::vector<std::string>{"progs/link/c.iso"});
}

// Reaching a folder again by another path is no loop: "sub" is left out silently, and only the
// link back to a folder still being walked gives a warning.
TEST_F(ProgramTreeOnDisk, WalksADirectoryThatLinksReachByTwoPathsOnce) {
    std::filesystem::create_directory_symlink("sub", root / "progs/again");
    std::vector<std::string> warnings;
    // "again" comes before "sub" in byte order: the folder is walked there.
    EXPECT_EQ(expanded({"progs"}, options(true, true), &warnings),
              (std::vector<std::string>{"progs/a.iso", "progs/again/b.iso", "progs/alias.iso", "progs/link/c.iso"}));
    EXPECT_EQ(warnings, std::vector<std::string>{"progs/again/up: recursive directory loop"});
}

// Names that are no file to convert, and names the system will not
// examine; a named pipe stands in for a device and a socket, which the
// tree tells apart by the same kind.
TEST_F(ProgramTreeOnDisk, NamesWhatItCannotExamineAndWhatIsNoFileToConvert) {
    // "dangling.iso" points to nothing, "loop.iso" to itself and "null.iso" to a device.
    // "unmatched" points to nothing too, but its name does not fit "*.iso", so only the recursive
    // walk, which has to know whether it is a directory, reports it.
    std::filesystem::create_directories(root / "odd");
    std::filesystem::create_symlink("missing.iso", root / "odd/dangling.iso");
    std::filesystem::create_symlink("loop.iso", root / "odd/loop.iso");
    std::filesystem::create_symlink("/dev/null", root / "odd/null.iso");
    std::filesystem::create_symlink("missing", root / "odd/unmatched");
    // Fatal on failure, since both expected lists contain the pipe.
    ASSERT_EQ(::mkfifo((root / "odd/pipe.iso").c_str(), 0644), 0);
    root.write("odd/p.iso", "%\r\n");
    const struct {
        ProgramTree::Options options;
        std::vector<std::string> items;
    } cases[] = {
        {options(false),
         {"odd/dangling.iso: file not found", "odd/loop.iso: too many levels of symbolic links",
          "odd/null.iso: warning: a character device, skipped", "odd/p.iso",
          "odd/pipe.iso: warning: a named pipe, skipped"}},
        // In a tree, what cannot be examined may be a directory.
        {options(true),
         {"odd/dangling.iso: file not found", "odd/loop.iso: too many levels of symbolic links",
          "odd/null.iso: warning: a character device, skipped", "odd/p.iso",
          "odd/pipe.iso: warning: a named pipe, skipped", "odd/unmatched: file not found"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.recursive ? "recursive" : "flat");
        RedirectedFileSystem disk(-1, -1, -1);
        const WorkingDirectory inRoot(root / "");
        std::vector<std::string> items;
        for (const ProgramTree::Item& item : ProgramTree::expand(disk, {"odd"}, c.options).items) {
            // Failures and warnings are different fields of an item; the added word "warning"
            // keeps them apart in one line of text, so a skipped device cannot pass for a failed
            // file.
            items.push_back(item.input + (item.failure.empty() ? "" : ": " + item.failure) +
                            (item.warning.empty() ? "" : ": warning: " + item.warning));
        }
        EXPECT_EQ(items, c.items);
    }
}

// Slashes at the end stay in the input as typed but do not change the folder's name. A name ending
// in ".." has no name of its own to give a copy, so its files go straight into "out" and no folder
// is listed.
TEST_F(ProgramTreeOnDisk, PlacesACopyOfEachNamedDirectoryAsACopyWould) {
    const struct {
        std::string name;
        std::string firstInput;
        std::optional<std::string> outputDirectory;
        std::vector<Folder> folders;
    } cases[] = {
        {"progs", "progs/a.iso", "out/progs", {{"out/progs", "progs"}}},
        {"progs/", "progs/a.iso", "out/progs", {{"out/progs", "progs/"}}},
        {"progs//", "progs//a.iso", "out/progs", {{"out/progs", "progs//"}}},
        {"./progs/sub/..", "./progs/sub/../a.iso", "out", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RedirectedFileSystem disk(-1, -1, -1);
        const WorkingDirectory inRoot(root / "");
        const ProgramTree::Expansion expansion = ProgramTree::expand(disk, {c.name}, options(false, false, {}, "out"));
        ASSERT_FALSE(expansion.items.empty());
        EXPECT_EQ(expansion.items.front().input, c.firstInput);
        EXPECT_EQ(expansion.items.front().outputDirectory, c.outputDirectory);
        EXPECT_EQ(expansion.folders, c.folders);
    }
    const WorkingDirectory inRoot(root / "");
    RedirectedFileSystem disk(-1, -1, -1);
    // "." adds no level either: "./other/c.iso" goes to "out/other", not below a folder named
    // after the root. "other" comes first because it sorts before "progs".
    const ProgramTree::Expansion here = ProgramTree::expand(disk, {"."}, options(true, false, {}, "out"));
    ASSERT_FALSE(here.items.empty());
    EXPECT_EQ(here.items.front().input, "./other/c.iso");
    EXPECT_EQ(here.items.front().outputDirectory, "out/other");
}

// A run killed with SIGKILL can leave a temporary file beside an output it
// was replacing; no later run takes it for a program, whatever it includes.
TEST(ProgramTree, NeverTakesATemporaryFileAKilledRunLeftForAProgram) {
    // The two patterns take in every name, hidden or not, so the temporary file can only be
    // missing because the tree itself leaves it out. The notes file begins the same way and is
    // still listed: the beginning of the name alone does not exclude a file.
    const TemporaryDirectory work;
    work.write("a.iso", "%\r\n");
    work.write(".cc300to850-4242-7.tmp", "%\r\n");
    work.write(".cc300to850-notes.txt", "%\r\n");
    PosixFileSystem disk;
    const ProgramTree::Expansion found = ProgramTree::expand(disk, {work / "."}, options(false, false, {"*", ".*"}));
    EXPECT_EQ(inputsOf(found), (std::vector<std::string>{work / "./.cc300to850-notes.txt", work / "./a.iso"}));
}

}  // namespace
#endif
