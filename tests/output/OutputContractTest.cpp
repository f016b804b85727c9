// What every file system must give the output object, shown by the same
// cases on each: the disk in memory that the other tests use, and the real
// one of the platform the tests run on (Linux's, or Windows' under wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/RunError.h"
#include "output/ProgramOutput.h"
#include "support/MemoryFileSystem.h"

#ifdef _WIN32
#include "platform/windows/WindowsFileSystem.h"
// windows.h names its functions' narrow forms after two of the policies.
#undef CreateFile
#undef ReplaceFile
using PlatformFileSystem = WindowsFileSystem;
constexpr const char* platformLabel = "Windows";
constexpr const char* separator = "\\";
#else
#include "platform/posix/PosixFileSystem.h"
using PlatformFileSystem = PosixFileSystem;
constexpr const char* platformLabel = "Posix";
constexpr const char* separator = "/";
#endif

namespace {

using Policy = ProgramOutput::Policy;
using Cause = ConversionFailure::Cause;

// A folder of its own on the disk in memory.
struct MemoryPlace {
    static constexpr const char* label = "Memory";
    MemoryFileSystem disk;
    MemoryPlace() { disk.addDirectory(folder()); }
    static std::string folder() { return "work"; }
    static std::string name(const std::string& entry) { return folder() + "/" + entry; }
    void put(const std::string& entry, const std::string& content) { disk.addFile(name(entry), content); }
    void makeFolder(const std::string& entry) { disk.addDirectory(name(entry)); }
    void makeReadOnly(const std::string& entry) { disk.makeReadOnly(name(entry)); }
};

// A fresh folder in the system's temporary folder, removed at the end.
struct PlatformPlace {
    static constexpr const char* label = platformLabel;
    PlatformFileSystem disk;
    std::filesystem::path path;
    PlatformPlace() {
        std::random_device random;
        do {
            path = std::filesystem::temp_directory_path() / ("cc300contract-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path));
    }
    ~PlatformPlace() {
        std::error_code ignored;
        // A read-only file left by a case would keep its folder.
        for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path, ignored);
    }
    PlatformPlace(const PlatformPlace&) = delete;
    PlatformPlace& operator=(const PlatformPlace&) = delete;
    std::string folder() const { return path.string(); }
    std::string name(const std::string& entry) const { return folder() + separator + entry; }
    void put(const std::string& entry, const std::string& content) const {
        std::ofstream(path / entry, std::ios::binary) << content;
    }
    void makeFolder(const std::string& entry) const { std::filesystem::create_directory(path / entry); }
    // Without write permission for its owner on Linux; with the read-only
    // attribute on Windows.
    void makeReadOnly(const std::string& entry) const {
        std::filesystem::permissions(path / entry, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    }
};

template <class Place>
class OutputContract : public testing::Test {
protected:
    FileSystem& disk() { return place.disk; }
    std::string name(const std::string& entry) { return place.name(entry); }

    // What the file holds, read through the file system; nothing when it
    // cannot be opened.
    std::optional<std::string> content(const std::string& entry) {
        const FileSystem::Opened opened = disk().openForReading(name(entry));
        if (opened.failed()) return std::nullopt;
        std::string bytes;
        char buffer[64];
        for (;;) {
            const FileSystem::Transferred got = disk().read(opened.handle, buffer, sizeof buffer);
            if (got.failed() || got.bytes == 0) break;
            bytes.append(buffer, got.bytes);
        }
        disk().close(opened.handle);
        return bytes;
    }

    // The names in the folder, in order: temporary files would show here.
    std::vector<std::string> entries() {
        std::vector<FileSystem::Entry> found;
        EXPECT_FALSE(disk().listDirectory(place.folder(), found).failed());
        std::vector<std::string> names;
        for (const FileSystem::Entry& entry : found) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    FileSystem::Identity identityOf(const std::string& entry) {
        const std::optional<FileSystem::Status> found = disk().status(name(entry));
        EXPECT_TRUE(found.has_value()) << entry;
        return found ? found->identity : FileSystem::Identity{};
    }

    static void writeProgram(ProgramOutput& output) {
        output.lines().writeLine("N10 G0");
        output.lines().writeLine("");
        output.lines().writeLine("M30");
    }

    Place place;
};

constexpr const char* program = "N10 G0\r\n\r\nM30\r\n";
constexpr const char* oldProgram = "N1 OLD PROGRAM\r\n";

struct PlaceNames {
    template <class Place>
    static std::string GetName(int) {
        return Place::label;
    }
};

using Places = testing::Types<MemoryPlace, PlatformPlace>;
TYPED_TEST_SUITE(OutputContract, Places, PlaceNames);

// The dialogue's output: emptied at once, then the lines with CR LF, and
// nothing else in the folder.
TYPED_TEST(OutputContract, ARewrittenFileIsEmptiedThenHoldsItsLinesWithTheirLineEnds) {
    this->place.put("p.sim", oldProgram);
    ProgramOutput output(this->disk(), this->name("p.sim"), Policy::RewriteFile);
    ASSERT_FALSE(output.open());
    EXPECT_EQ(this->content("p.sim"), "");
    this->writeProgram(output);
    EXPECT_FALSE(output.finish());
    EXPECT_EQ(this->content("p.sim"), program);
    EXPECT_EQ(this->entries(), std::vector<std::string>{"p.sim"});
}

// A break or a failure ends the dialogue's output early: the whole lines
// written to it stay.
TYPED_TEST(OutputContract, ARewrittenFileThatGoesUnfinishedKeepsTheLinesWrittenToIt) {
    {
        ProgramOutput output(this->disk(), this->name("p.sim"), Policy::RewriteFile);
        ASSERT_FALSE(output.open());
        this->writeProgram(output);
    }
    EXPECT_EQ(this->content("p.sim"), program);
}

TYPED_TEST(OutputContract, AReplacedFileChangesOnlyWhenItsNewProgramIsWhole) {
    this->place.put("p.sim", oldProgram);
    {
        ProgramOutput unfinished(this->disk(), this->name("p.sim"), Policy::ReplaceFile);
        ASSERT_FALSE(unfinished.open());
        this->writeProgram(unfinished);
    }
    EXPECT_EQ(this->content("p.sim"), oldProgram);
    EXPECT_EQ(this->entries(), std::vector<std::string>{"p.sim"});

    ProgramOutput output(this->disk(), this->name("p.sim"), Policy::ReplaceFile);
    ASSERT_FALSE(output.open());
    this->writeProgram(output);
    EXPECT_FALSE(output.finish());
    EXPECT_EQ(this->content("p.sim"), program);
    EXPECT_EQ(this->entries(), std::vector<std::string>{"p.sim"});
}

TYPED_TEST(OutputContract, ANewFileAppearsOnlyWhole) {
    {
        ProgramOutput unfinished(this->disk(), this->name("p.sim"), Policy::CreateFile);
        ASSERT_FALSE(unfinished.open());
        this->writeProgram(unfinished);
    }
    EXPECT_EQ(this->entries(), std::vector<std::string>{});

    ProgramOutput output(this->disk(), this->name("p.sim"), Policy::CreateFile);
    ASSERT_FALSE(output.open());
    this->writeProgram(output);
    EXPECT_FALSE(output.finish());
    EXPECT_EQ(this->content("p.sim"), program);
    EXPECT_EQ(this->entries(), std::vector<std::string>{"p.sim"});
}

// The input named as the output, or open as the stream the program is to
// go to, is refused before anything is written, and stays as it was.
TYPED_TEST(OutputContract, TheInputIsNeverItsOwnOutput) {
    this->place.put("p.iso", program);
    const FileSystem::Identity input = this->identityOf("p.iso");
    for (const Policy policy : {Policy::RewriteFile, Policy::ReplaceFile, Policy::CreateFile}) {
        SCOPED_TRACE(static_cast<int>(policy));
        ProgramOutput output(this->disk(), this->name("p.iso"), policy);
        const std::optional<ConversionFailure> refused = output.open(input);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->cause, Cause::OutputIsInput);
        EXPECT_EQ(refused->number, ErrorNumber::FileAlreadyOpen);
    }
    const FileSystem::Opened stream = this->disk().openForReading(this->name("p.iso"));
    ASSERT_FALSE(stream.failed());
    {
        ProgramOutput output(this->disk(), stream.handle);
        const std::optional<ConversionFailure> refused = output.open(input);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->cause, Cause::OutputIsInput);
    }
    this->disk().close(stream.handle);
    EXPECT_EQ(this->content("p.iso"), program);
    EXPECT_EQ(this->entries(), std::vector<std::string>{"p.iso"});
}

TYPED_TEST(OutputContract, AnOutputThatCannotBeMadeFailsWithTheNumberOfItsCause) {
    this->place.makeFolder("sub");
    const struct {
        const char* what;
        const char* entry;
        Policy policy;
        int number;
    } cases[] = {
        {"a folder, rewritten", "sub", Policy::RewriteFile, ErrorNumber::PathFileAccessError},
        {"a folder, replaced", "sub", Policy::ReplaceFile, ErrorNumber::PathFileAccessError},
        {"in a missing folder, rewritten", "none/p.sim", Policy::RewriteFile, ErrorNumber::PathNotFound},
        {"in a missing folder, replaced", "none/p.sim", Policy::ReplaceFile, ErrorNumber::PathNotFound},
        {"in a missing folder, new", "none/p.sim", Policy::CreateFile, ErrorNumber::PathNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOutput output(this->disk(), this->name(c.entry), c.policy);
        const std::optional<ConversionFailure> failure = output.open();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, Cause::CreateOutput);
        EXPECT_EQ(failure->number, c.number) << failure->file.words;
    }
    EXPECT_EQ(this->entries(), std::vector<std::string>{"sub"});
}

// An output that one conversion holds, in place or for its replacement, is
// in use for a second one, which changes nothing; the first goes on.
TYPED_TEST(OutputContract, AnOutputThatOneConversionHoldsIsInUseForAnother) {
    for (const Policy first : {Policy::RewriteFile, Policy::ReplaceFile}) {
        for (const Policy second : {Policy::RewriteFile, Policy::ReplaceFile}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(first)) + " then " + std::to_string(static_cast<int>(second)));
            this->place.put("p.sim", oldProgram);
            ProgramOutput holding(this->disk(), this->name("p.sim"), first);
            ASSERT_FALSE(holding.open());
            this->writeProgram(holding);
            {
                ProgramOutput other(this->disk(), this->name("p.sim"), second);
                const std::optional<ConversionFailure> failure = other.open();
                ASSERT_TRUE(failure.has_value());
                EXPECT_EQ(failure->file, FileSystem::inUse);
            }
            EXPECT_FALSE(holding.finish());
            EXPECT_EQ(this->content("p.sim"), program);
            EXPECT_EQ(this->entries(), std::vector<std::string>{"p.sim"});
        }
    }
}

// A read-only output is kept, in place or replaced, with the number of a
// refused create; a replacement that is asked for takes its place and is
// read-only in its turn.
TYPED_TEST(OutputContract, AReadOnlyOutputIsKeptUnlessItsReplacementIsAskedFor) {
    this->place.put("p.sim", oldProgram);
    this->place.makeReadOnly("p.sim");
    for (const Policy policy : {Policy::RewriteFile, Policy::ReplaceFile}) {
        SCOPED_TRACE(static_cast<int>(policy));
        ProgramOutput output(this->disk(), this->name("p.sim"), policy);
        const std::optional<ConversionFailure> failure = output.open();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->number, ErrorNumber::PathFileAccessError) << failure->file.words;
        if (policy == Policy::ReplaceFile) {
            EXPECT_EQ(failure->cause, Cause::ReadOnlyOutput);
        }
    }
    EXPECT_EQ(this->content("p.sim"), oldProgram);

    ProgramOutput forced(this->disk(), this->name("p.sim"), Policy::ReplaceFile);
    forced.replaceReadOnly();
    ASSERT_FALSE(forced.open());
    this->writeProgram(forced);
    EXPECT_FALSE(forced.finish());
    EXPECT_EQ(this->content("p.sim"), program);
    EXPECT_EQ(this->entries(), std::vector<std::string>{"p.sim"});
    const FileSystem::Opened now = this->disk().openForReading(this->name("p.sim"));
    ASSERT_FALSE(now.failed());
    EXPECT_TRUE(this->disk().isReadOnly(now.handle));
    this->disk().close(now.handle);
}

}  // namespace
