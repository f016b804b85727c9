#include "platform/windows/WindowsFileSystem.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// u8string gives char8_t units; copying them one by one into a std::string changes their type and
// not their bytes.
std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The file functions on real files, in a fresh folder of the user's
// temporary folder that goes at the end.
class WindowsFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests apart that run at the same time in
        // different processes.
        folder =
            std::filesystem::temp_directory_path() / ("cc300fs-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an earlier run that broke off is
        // cleared first. Removing a folder that is not there is no error.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // With an error code passed in, a file that cannot be deleted does not throw out of the
        // teardown.
        std::filesystem::remove_all(folder, ignored);
    }
    // Joined as text and not with the path operator, so that an entry such as "file.iso\\",
    // "file.iso/" or "*.iso" reaches the file functions exactly as written.
    std::string name(const std::string& entry) const { return utf8Of(folder) + "\\" + entry; }
    std::string put(const std::string& entry, const std::string& content) const {
        // Binary mode keeps a written "\n" from becoming "\r\n". The stream is a temporary that
        // closes at the end of this statement, so the file is complete and free when its name is
        // returned.
        std::ofstream(std::filesystem::u8path(name(entry)), std::ios::binary) << content;
        return name(entry);
    }
    std::string contentOf(const std::string& entry) const {
        // Binary mode again: text mode would turn "\r\n" into "\n" and end at a byte 26. A file
        // that cannot be opened gives an empty string.
        std::ifstream file(std::filesystem::u8path(name(entry)), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    std::string readAll(int handle) {
        std::string content;
        // Small on purpose, so that a short file needs several reads: 19 bytes come as 7, 7 and 5
        // when the reads fill the buffer, and a read of 0 bytes then ends the loop. The handle
        // stays open for the caller.
        char buffer[7];
        for (;;) {
            const FileSystem::Transferred got = disk.read(handle, buffer, sizeof buffer);
            EXPECT_FALSE(got.failed());
            if (got.failed() || got.bytes == 0) return content;
            content.append(buffer, got.bytes);
        }
    }
    // A failure is recorded but does not stop the test; the handle is returned as it came.
    int opened(const FileSystem::Opened& result) {
        EXPECT_FALSE(result.failed()) << result.error.words;
        return result.handle;
    }

    // Replaces the output `entry` as a conversion does: held, written to a
    // temporary file that takes the old file's metadata first, renamed over
    // it. `beforeWriting` sees the temporary file before its content.
    FileSystem::Result replaceOutput(const std::string& entry, const std::string& content,
                                     const std::function<void(const std::string&)>& beforeWriting = {}) {
        bool created = false;
        const int hold = opened(disk.openToReplace(name(entry), created));
        std::string temporary;
        const int handle = opened(created ? disk.createTemporary(name(entry), temporary)
                                          : disk.createReplacement(hold, name(entry), temporary));
        if (beforeWriting) beforeWriting(temporary);
        disk.write(handle, content.data(), content.size());
        if (!created) {
            EXPECT_FALSE(disk.restoreAfterWriting(hold, handle).failed());
        }
        EXPECT_FALSE(disk.commit(handle).failed());
        const FileSystem::Result replaced = disk.replace(hold, temporary, name(entry));
        disk.close(handle);
        if (replaced.failed()) disk.remove(temporary);
        return replaced;
    }
    DWORD attributesOf(const std::string& entry) const {
        return ::GetFileAttributesW(std::filesystem::u8path(name(entry)).c_str());
    }
    void setAttributes(const std::string& entry, DWORD attributes) const {
        ASSERT_TRUE(::SetFileAttributesW(std::filesystem::u8path(name(entry)).c_str(), attributes));
    }
    // The file's access list in its text form; `entry` may be a full name.
    std::wstring accessListOf(const std::string& entry) const {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL list = nullptr;
        const std::string full = std::filesystem::u8path(entry).is_absolute() ? entry : name(entry);
        ::GetNamedSecurityInfoW(std::filesystem::u8path(full).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &list, nullptr, &descriptor);
        LPWSTR text = nullptr;
        ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr);
        std::wstring result = text != nullptr ? text : L"";
        ::LocalFree(text);
        ::LocalFree(descriptor);
        return result;
    }

    std::filesystem::path folder;
    WindowsFileSystem disk;
};

TEST_F(WindowsFileSystemTest, ReadsAFileAsItIsOnDisk) {
    // The bytes are those that a text-mode read would change or stop at: "\r\n", a byte 26 in the
    // middle and a 0xFF at the end. The length, 19, is written out and has to follow the literal
    // if that is changed.
    const std::string bytes = std::string("N10 G1\r\nN20\x1a tail\n\xff", 19);
    const int handle = opened(disk.openForReading(put("part.iso", bytes)));
    EXPECT_EQ(readAll(handle), bytes);
    disk.close(handle);
}

// One name that cannot be opened: the entry is joined to the test's folder, forWriting chooses
// between openForWriting and openForReading, and the number and words are the error expected.
struct OpenFailure {
    const char* what;
    std::string entry;
    bool forWriting;
    int number;
    std::string_view words;
};

TEST_F(WindowsFileSystemTest, OpeningFailuresHaveTheirNumbersAndWords) {
    std::filesystem::create_directory(folder / "sub");
    put("file.iso", "N1\r\n");
    // One number can carry several wordings, so both are checked. A missing folder and a file used
    // as a folder are both 76, yet "nowhere\\part.iso" says "directory missing" and "file.iso\\"
    // says "not a directory". Characters that no name may hold give the same error as a name that
    // is merely absent.
    const OpenFailure failures[] = {
        {"a missing file", "missing.iso", false, 53, "file not found"},
        {"a file in a missing folder", "nowhere\\part.iso", false, 76, "directory missing"},
        {"a folder", "sub", false, 75, "is a directory"},
        {"an output in a missing folder", "nowhere\\part.sim", true, 76, "directory missing"},
        {"a folder as output", "sub", true, 75, "is a directory"},
        {"a wildcard, which no name holds", "*.iso", false, 53, "file not found"},
        {"a question mark", "a?b.iso", false, 53, "file not found"},
        {"a character no name holds", "a<b>.iso", false, 53, "file not found"},
        {"an output no name can hold", "a|b.sim", true, 53, "file not found"},
        {"a folder no name can be", "no\"where\\part.iso", false, 76, "directory missing"},
        {"a file named as a folder", "file.iso\\", false, 76, "not a directory"},
        {"a file named as a folder with a slash", "file.iso/", false, 76, "not a directory"},
        {"a file named as the output's folder", "file.iso/", true, 76, "not a directory"},
    };
    for (const OpenFailure& failure : failures) {
        const FileSystem::Opened result =
            failure.forWriting ? disk.openForWriting(name(failure.entry)) : disk.openForReading(name(failure.entry));
        EXPECT_EQ(result.error.number, failure.number) << failure.what;
        EXPECT_EQ(result.error.words, failure.words) << failure.what;
    }
    // The empty name is passed bare, because name("") would be the folder followed by a separator.
    EXPECT_EQ(disk.openForReading("").error.number, 64);
}

TEST_F(WindowsFileSystemTest, WritingKeepsTheOldBytesUntilTruncated) {
    put("part.sim", "old old old");
    const int handle = opened(disk.openForWriting(name("part.sim")));
    // The file is read by a second stream while the output handle is open, so opening for writing
    // must neither empty the file nor shut out readers.
    EXPECT_EQ(contentOf("part.sim"), "old old old");
    EXPECT_FALSE(disk.truncate(handle, 0).failed());
    const FileSystem::Transferred put = disk.write(handle, "N10\r\nN20", 8);
    EXPECT_EQ(put.bytes, 8U);
    // A line cut short is taken back to the end of the last whole line.
    EXPECT_FALSE(disk.cutBack(handle, 3).failed());
    EXPECT_FALSE(disk.write(handle, "N30\r\n", 5).failed());
    EXPECT_FALSE(disk.commit(handle).failed());
    disk.close(handle);
    EXPECT_EQ(contentOf("part.sim"), "N10\r\nN30\r\n");
}

TEST_F(WindowsFileSystemTest, ATemporaryFileReplacesTheOutputByRenaming) {
    put("part.sim", "old");
    std::string temporary;
    const int handle = opened(disk.createTemporary(name("part.sim"), temporary));
    // The temporary file has to lie in the output's own folder, so that the renaming stays on one
    // volume and need not copy the bytes.
    EXPECT_EQ(std::filesystem::u8path(temporary).parent_path(), folder);
    disk.write(handle, "new", 3);
    disk.close(handle);
    // The target exists at this point, so the rename has to replace a file and not merely move
    // one.
    EXPECT_FALSE(disk.rename(temporary, name("part.sim")).failed());
    EXPECT_EQ(contentOf("part.sim"), "new");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(temporary)));

    // The other way a temporary file can end: it is never renamed, and remove deletes it.
    std::string second;
    disk.close(opened(disk.createTemporary(name("part.sim"), second)));
    disk.remove(second);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(second)));
}

// The folder has no commit of its own here: each rename that names an
// output, a replaced one or a new one, asks the system to have the name on
// storage before it returns. Wine shows no difference, so the flags asked
// for are what is looked at.
TEST_F(WindowsFileSystemTest, EveryRenameOfAnOutputAsksForWriteThrough) {
    std::vector<DWORD> asked;
    WindowsFileSystem recording([&asked](const wchar_t* from, const wchar_t* to, DWORD flags) {
        asked.push_back(flags);
        return ::MoveFileExW(from, to, flags);
    });
    put("old.sim", "old");
    for (const char* entry : {"old.sim", "new.sim"}) {
        SCOPED_TRACE(entry);
        asked.clear();
        bool created = false;
        const int hold = opened(recording.openToReplace(name(entry), created));
        std::string temporary;
        const int handle = opened(created ? recording.createTemporary(name(entry), temporary)
                                          : recording.createReplacement(hold, name(entry), temporary));
        recording.write(handle, "new", 3);
        recording.close(handle);
        EXPECT_FALSE(recording.replace(hold, temporary, name(entry)).failed());
        EXPECT_FALSE(recording.commitDirectory(name(entry)).failed());
        EXPECT_EQ(contentOf(entry), "new");
        ASSERT_EQ(asked.size(), 1U);
        EXPECT_NE(asked[0] & MOVEFILE_WRITE_THROUGH, 0U);
    }
}

TEST_F(WindowsFileSystemTest, AnOutputThatAnotherProgramHoldsIsInUseAndKeepsItsBytes) {
    put("part.sim", "old");
    // A share mode of 0 refuses any further opening for reading, writing or deleting while this
    // handle is open, as a program does that locks its file.
    const HANDLE held = ::CreateFileW(std::filesystem::u8path(name("part.sim")).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string temporary;
    const int handle = opened(disk.createTemporary(name("part.sim"), temporary));
    disk.write(handle, "new", 3);
    disk.close(handle);
    // Both results are kept and judged after the foreign handle is closed, because contentOf could
    // not open the file before that.
    const FileSystem::Result renamed = disk.rename(temporary, name("part.sim"));
    const FileSystem::Opened reopened = disk.openForWriting(name("part.sim"));
    ::CloseHandle(held);
    EXPECT_EQ(renamed.error.words, "file in use by another program");
    EXPECT_EQ(reopened.error.words, "file in use by another program");
    EXPECT_EQ(contentOf("part.sim"), "old");
    // The failed rename left the temporary file where it was.
    disk.remove(temporary);
}

// A program that holds the output open but lets it be deleted lets no
// rename replace it either (it is open); the refusal keeps its own code,
// which the probe for a file in use must not overwrite.
TEST_F(WindowsFileSystemTest, AnOutputHeldWithDeleteSharingIsRefusedByItsOwnCode) {
    put("held.sim", "old");
    const HANDLE held =
        ::CreateFileW(std::filesystem::u8path(name("held.sim")).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string temporary;
    const int handle = opened(disk.createTemporary(name("held.sim"), temporary));
    disk.write(handle, "new", 3);
    disk.close(handle);
    const FileSystem::Result renamed = disk.rename(temporary, name("held.sim"));
    ::CloseHandle(held);
    disk.remove(temporary);
    if (!renamed.failed()) GTEST_SKIP() << "this system renames over an open file";
    EXPECT_EQ(renamed.error.number, ErrorNumber::PathFileAccessError) << renamed.error.words;
    EXPECT_EQ(renamed.error.words, "permission denied");
}

TEST_F(WindowsFileSystemTest, AReplacedOutputKeepsTheAttributesTheUserSetAndANewOneHasNone) {
    // The attributes compared; other bits, which the file system may set by itself, are masked
    // out.
    constexpr DWORD shown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    struct Case {
        const char* what;
        DWORD old;
        DWORD kept;
    };
    // The archive bit is expected in all rows, even where the old file lacked it: a file set to
    // read-only alone (0x01) comes back as read-only and archive (0x21), because its content is
    // new.
    const Case cases[] = {
        {"hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {"read-only", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
        {"system and hidden", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN,
         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {"archived already", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        put("part.sim", "old");
        setAttributes("part.sim", test.old);
        ASSERT_FALSE(replaceOutput("part.sim", "new").failed());
        EXPECT_EQ(contentOf("part.sim"), "new");
        EXPECT_EQ(attributesOf("part.sim") & shown, test.kept);
        // The next round's put opens the same name for writing, which Windows refuses for a
        // read-only file and, when an existing file is overwritten, for a hidden or system one.
        setAttributes("part.sim", FILE_ATTRIBUTE_NORMAL);
    }
    ASSERT_FALSE(replaceOutput("fresh.sim", "new").failed());
    EXPECT_EQ(attributesOf("fresh.sim") & shown, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // The two entries are part.sim and fresh.sim, so none of the five replacements left a
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

TEST_F(WindowsFileSystemTest, AReplacedOutputKeepsItsAccessListAndANewOneInheritsTheFolders) {
    put("part.sim", "old");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)(A;;FR;;;BU)", SDDL_REVISION_1,
                                                                       &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    const DWORD set = ::SetNamedSecurityInfoW(
        std::filesystem::u8path(name("part.sim")).wstring().data(), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
    ::LocalFree(descriptor);
    ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
    const std::wstring old = accessListOf("part.sim");
    // Wine makes a file's access list up from its Linux permissions and
    // keeps none that is set.
    if (old.rfind(L"D:P", 0) != 0) GTEST_SKIP() << "the file system keeps no access list of its own";

    // The temporary file has it before any of the program is written.
    ASSERT_FALSE(replaceOutput("part.sim", "new", [&](const std::string& temporary) {
                     EXPECT_EQ(accessListOf(temporary), old);
                 }).failed());
    EXPECT_EQ(contentOf("part.sim"), "new");
    EXPECT_EQ(accessListOf("part.sim"), old);

    ASSERT_FALSE(replaceOutput("fresh.sim", "new").failed());
    EXPECT_NE(accessListOf("fresh.sim"), old);
}

TEST_F(WindowsFileSystemTest, AReadOnlyOutputThatAnotherProgramHoldsIsInUseAndStaysAsItWas) {
    put("part.sim", "old");
    setAttributes("part.sim", FILE_ATTRIBUTE_READONLY);
    const HANDLE held = ::CreateFileW(std::filesystem::u8path(name("part.sim")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    bool created = false;
    const int hold = opened(disk.openToReplace(name("part.sim"), created));
    std::string temporary;
    const int handle = opened(disk.createReplacement(hold, name("part.sim"), temporary));
    disk.write(handle, "new", 3);
    EXPECT_FALSE(disk.restoreAfterWriting(hold, handle).failed());
    disk.close(handle);
    const FileSystem::Result replaced = disk.replace(hold, temporary, name("part.sim"));
    ::CloseHandle(held);
    EXPECT_EQ(replaced.error.words, "file in use by another program");
    EXPECT_EQ(contentOf("part.sim"), "old");
    EXPECT_NE(attributesOf("part.sim") & FILE_ATTRIBUTE_READONLY, 0U);
    // The temporary file, read-only like the output, is removed all the same.
    disk.remove(temporary);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(temporary)));
    setAttributes("part.sim", FILE_ATTRIBUTE_NORMAL);
}

// Eight workers at once, as in a batch run, on a fresh file system each
// round: all ask for the standard output together, then each opens its
// files one after the other and, after each one, writes a line to each
// file it has open and looks at a device, so that the table of handles
// grows under the writes of all of them.
TEST_F(WindowsFileSystemTest, EightWorkersAtOnceEachGetTheirOwnFilesAndIdentities) {
    constexpr int rounds = 10;
    constexpr int workers = 8;
    constexpr int filesEach = 24;
    auto entryOf = [](int round, int worker, int file) {
        return "r" + std::to_string(round) + "-w" + std::to_string(worker) + "-" + std::to_string(file) + ".sim";
    };
    auto lineOf = [](int worker, int file, int line) {
        return "N" + std::to_string(line) + " W" + std::to_string(worker) + " F" + std::to_string(file) + "\r\n";
    };
    struct Seen {
        int standardOutput = -2;
        std::vector<FileSystem::Identity> devices;
        std::vector<std::string> problems;
    };
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WindowsFileSystem shared;
        std::vector<Seen> seen(workers);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int worker = 0; worker < workers; ++worker) {
            threads.emplace_back([&, worker] {
                Seen& mine = seen[static_cast<std::size_t>(worker)];
                for (++ready; ready < workers;) std::this_thread::yield();
                mine.standardOutput = shared.standardHandle(StandardStreams::Stream::Output);
                std::vector<int> handles;
                for (int file = 0; file < filesEach; ++file) {
                    const std::string entry = entryOf(round, worker, file);
                    const FileSystem::Opened opened = shared.openForWriting(name(entry));
                    if (opened.failed()) mine.problems.push_back(entry + ": " + std::string(opened.error.words));
                    handles.push_back(opened.handle);
                    for (int open = 0; open <= file; ++open) {
                        const std::string text = lineOf(worker, open, file);
                        const FileSystem::Transferred put =
                            shared.write(handles[static_cast<std::size_t>(open)], text.data(), text.size());
                        if (put.failed() || put.bytes != text.size()) mine.problems.push_back(entry + ": cut short");
                    }
                    if (const std::optional<FileSystem::Status> device = shared.status("NUL")) {
                        mine.devices.push_back(device->identity);
                    }
                }
                for (const int handle : handles) shared.close(handle);
            });
        }
        for (std::thread& thread : threads) thread.join();

        std::set<std::pair<std::uint64_t, std::uint64_t>> identities;
        for (int worker = 0; worker < workers; ++worker) {
            const Seen& mine = seen[static_cast<std::size_t>(worker)];
            SCOPED_TRACE("worker " + std::to_string(worker));
            EXPECT_EQ(mine.problems, std::vector<std::string>{});
            EXPECT_EQ(mine.standardOutput, seen[0].standardOutput);
            for (const FileSystem::Identity& device : mine.devices) identities.emplace(device.device, device.inode);
            for (int file = 0; file < filesEach; ++file) {
                std::string expected;
                for (int line = file; line < filesEach; ++line) expected += lineOf(worker, file, line);
                EXPECT_EQ(contentOf(entryOf(round, worker, file)), expected) << entryOf(round, worker, file);
            }
        }
        // No device is the same as another, however many threads looked at once.
        EXPECT_EQ(identities.size(), static_cast<std::size_t>(workers * filesEach));
    }
}

TEST_F(WindowsFileSystemTest, DevicesAreTheSameAsNothingElse) {
    // A device's identity must not come from its handle, whose value the
    // next handle opened takes over: NUL would seem to be every device.
    struct Device {
        const char* name;
    };
    const Device devices[] = {{"NUL"}, {"nul"}, {"Nul:"}, {"NUL"}};
    std::vector<FileSystem::Identity> seen;
    for (const Device& device : devices) {
        const std::optional<FileSystem::Status> found = disk.status(device.name);
        ASSERT_TRUE(found) << device.name;
        EXPECT_EQ(found->kind, FileSystem::Kind::CharacterDevice) << device.name;
        for (const FileSystem::Identity& earlier : seen) EXPECT_NE(found->identity, earlier) << device.name;
        seen.push_back(found->identity);
    }
}

// Names that Windows takes for devices in any folder, as a share served by
// Linux or a NAS holds them: each is the file of that name, made, listed,
// read, replaced and removed as any file; a device named on its own is the
// device still, and the console is no program to read.
TEST_F(WindowsFileSystemTest, DISABLED_AFileNamedLikeADeviceIsThatFile) {
    EXPECT_FALSE(disk.createDirectory(name("con"), {}).failed());
    for (const std::string entry : {"nul.iso", "con.iso", "aux.iso", "COM1.iso", "lpt9.txt", "con\\prn.iso"}) {
        SCOPED_TRACE(entry);
        const int written = opened(disk.openForWriting(name(entry)));
        disk.write(written, "N1\r\n", 4);
        disk.close(written);
        const std::optional<FileSystem::Status> found = disk.status(name(entry));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->kind, FileSystem::Kind::Regular);
        EXPECT_EQ(found->size, 4U);
        const int read = opened(disk.openForReading(name(entry)));
        EXPECT_EQ(readAll(read), "N1\r\n");
        disk.close(read);
        EXPECT_FALSE(replaceOutput(entry, "N2\r\n").failed());
        const int again = opened(disk.openForReading(name(entry)));
        EXPECT_EQ(readAll(again), "N2\r\n");
        disk.close(again);
    }
    std::vector<FileSystem::Entry> entries;
    EXPECT_FALSE(disk.listDirectory(name("con"), entries).failed());
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, "prn.iso");
    EXPECT_EQ(disk.status(name("con"))->kind, FileSystem::Kind::Directory);
    disk.remove(name("nul.iso"));
    EXPECT_FALSE(disk.status(name("nul.iso")));

    EXPECT_EQ(disk.status("NUL")->kind, FileSystem::Kind::CharacterDevice);
    for (const char* console : {"CON", "con", "CONIN$"}) {
        const FileSystem::Opened refused = disk.openForReading(console);
        EXPECT_TRUE(refused.failed()) << console;
        EXPECT_EQ(refused.error.words, std::string_view("not a regular file")) << console;
    }
}

TEST_F(WindowsFileSystemTest, StatusTellsOneFileByAnyOfItsNamesAndLetterCases) {
    const std::string file = put("Part.iso", "12345");
    put("other.iso", "1");
    const std::optional<FileSystem::Status> byName = disk.status(file);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->kind, FileSystem::Kind::Regular);
    EXPECT_EQ(byName->size, 5u);
    EXPECT_GT(byName->modified, 0);

    const std::optional<FileSystem::Status> otherCase = disk.status(name("PART.ISO"));
    ASSERT_TRUE(otherCase);
    EXPECT_EQ(otherCase->identity, byName->identity);
    const int handle = opened(disk.openForReading(name("part.ISO")));
    // Compares the complete status and not just the identity: asking by an open handle must give
    // the same answer as asking by name.
    EXPECT_EQ(disk.status(handle), byName);
    disk.close(handle);
    EXPECT_NE(disk.status(name("other.iso"))->identity, byName->identity);

    EXPECT_EQ(disk.status(utf8Of(folder))->kind, FileSystem::Kind::Directory);
    // A missing file is an empty optional and not an error.
    EXPECT_FALSE(disk.status(name("missing.iso")));
    EXPECT_EQ(disk.status("NUL")->kind, FileSystem::Kind::CharacterDevice);
}

// Two names compare equal in their comparable form exactly when the file
// system finds one file by both.
TEST_F(WindowsFileSystemTest, ComparableNamesAreEqualWhereTheFileSystemFindsOneFile) {
    // The names beyond ASCII are UTF-8 bytes: a Cyrillic word, a Greek letter and accented Latin
    // letters, each against its capitals. The last pair differs by the accent alone, which is not
    // a difference of letter case.
    const struct {
        const char* written;
        const char* asked;
    } cases[] = {
        {"Part.sim", "PART.SIM"},
        {"part.sim", "part.sim"},
        {"a.sim", "b.sim"},
        {"part.sim", "part.sim.bak"},
        {"\xd0\xb4\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.sim",
         "\xd0\x94\xd0\x95\xd0\xa2\xd0\x90\xd0\x9b\xd0\xac.SIM"},
        {"\xce\xb1.sim", "\xce\x91.sim"},
        {"\xc3\xa9t\xc3\xa9.sim", "\xc3\x89T\xc3\x89.sim"},
        {"\xc3\xa9.sim", "e.sim"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.written) + " / " + c.asked);
        put(c.written, "N1\r\n");
        // The file system itself gives the expected answer, so the table holds none, and the
        // comparison below fails both when names are wrongly equal and when they are wrongly
        // different.
        const bool oneFile = disk.status(name(c.asked)).has_value();
        EXPECT_EQ(disk.comparableName(c.written) == disk.comparableName(c.asked), oneFile);
        // Removed before the next round, so that the file just written is the one file a name can
        // find.
        std::filesystem::remove(folder / std::filesystem::u8path(c.written));
    }
}

TEST_F(WindowsFileSystemTest, NamesBeyondAsciiAreKeptWhole) {
    const std::string cyrillic = "\xd0\xb4\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.iso";  // деталь.iso
    const int handle = opened(disk.openForWriting(name(cyrillic)));
    disk.write(handle, "N10\r\n", 5);
    disk.close(handle);
    EXPECT_TRUE(std::filesystem::exists(folder / std::filesystem::u8path(cyrillic)));
    EXPECT_EQ(readAll(opened(disk.openForReading(name(cyrillic)))), "N10\r\n");
    // A byte 0xFF occurs nowhere in UTF-8, so this name has no wide form, and the error is 64 and
    // not that of a missing file.
    EXPECT_EQ(disk.openForReading(std::string("bad\xff.iso")).error.number, 64);
}

// A folder's entries as a walk through an archive sees them: each name as
// it is on disk, files and folders told apart, "." and ".." left out,
// whichever separator ends the folder's name.
TEST_F(WindowsFileSystemTest, ListsAFoldersEntriesWithTheirKinds) {
    put("Part.ISO", "N1\r\n");
    put("notes.txt", "x");
    std::filesystem::create_directory(folder / "Sub");
    put("Sub\\inner.iso", "N2\r\n");
    // A folder comes with its identity, which tells a loop; a file's is
    // not looked up.
    const std::optional<FileSystem::Status> sub = disk.status(name("Sub"));
    ASSERT_TRUE(sub);
    const std::vector<FileSystem::Entry> expected = {
        {"Part.ISO", FileSystem::Kind::Regular, false, {}, {}},
        {"Sub", FileSystem::Kind::Directory, false, sub->identity, {}},
        {"notes.txt", FileSystem::Kind::Regular, false, {}, {}},
    };
    for (const std::string& written : {utf8Of(folder), utf8Of(folder) + "\\", utf8Of(folder) + "/"}) {
        SCOPED_TRACE(written);
        std::vector<FileSystem::Entry> entries;
        EXPECT_FALSE(disk.listDirectory(written, entries).failed());
        std::sort(entries.begin(), entries.end(),
                  [](const FileSystem::Entry& a, const FileSystem::Entry& b) { return a.name < b.name; });
        EXPECT_EQ(entries, expected);
    }
    std::vector<FileSystem::Entry> entries;
    EXPECT_FALSE(disk.listDirectory(name("SUB"), entries).failed());
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, "inner.iso");
}

// Only a reparse point that stands for another name is a link: an archive
// in a OneDrive folder, whose folders are reparse points of their own, is
// walked whole.
TEST(WindowsFileSystemLinks, OnlyReparsePointsThatStandForAnotherNameAreLinks) {
    constexpr DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    constexpr DWORD reparse = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // The attribute is decisive: without it even a symbolic link's tag does not count. With it,
    // the tags for symbolic links and junctions count, and so does a tag of 0.
    const struct {
        const char* what;
        DWORD attributes;
        DWORD tag;
        bool link;
    } cases[] = {
        {"a plain folder", folder, 0, false},
        {"a symbolic link", reparse, IO_REPARSE_TAG_SYMLINK, true},
        {"a junction", reparse, IO_REPARSE_TAG_MOUNT_POINT, true},
        {"a Linux link as wine shows it", reparse, 0, true},
        {"a OneDrive folder", reparse, 0x9000701AU, false},
        {"a cloud placeholder", reparse, IO_REPARSE_TAG_CLOUD, false},
        {"a deduplicated file", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_DEDUP, false},
        {"a tag left over without the attribute", folder, IO_REPARSE_TAG_SYMLINK, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsFileSystem::isLink(c.attributes, c.tag), c.link) << c.what;
    }
}

// A drive alone names the drive's current folder, not its root, as the
// other file functions take it: `cc300to850 -r C:` converts the folder the
// user is in on drive C.
TEST_F(WindowsFileSystemTest, ADriveAloneListsItsCurrentFolder) {
    put("only-here.iso", "N1\r\n");
    wchar_t before[MAX_PATH];
    ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, before), 0U);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    const std::string drive = utf8Of(folder).substr(0, 2);
    ASSERT_EQ(drive[1], ':');
    std::vector<FileSystem::Entry> entries;
    const FileSystem::Result listed = disk.listDirectory(drive, entries);
    ::SetCurrentDirectoryW(before);
    EXPECT_FALSE(listed.failed());
    const std::vector<FileSystem::Entry> expected = {{"only-here.iso", FileSystem::Kind::Regular, false, {}, {}}};
    EXPECT_EQ(entries, expected);
}

// A link to a folder above it is a link, and it leads to the very folder
// it names: a walk that follows it knows the folder again by its identity.
// Making a link takes a right that not every user or system grants, and
// wine says it made one where it made nothing (its links are those of the
// Linux file system, which the Windows tests make from outside).
TEST_F(WindowsFileSystemTest, ALinkToAFolderIsALinkWithTheFoldersIdentity) {
    std::filesystem::create_directory(folder / "sub");
    const std::wstring link = (folder / "sub" / "up").wstring();
    if (!::CreateSymbolicLinkW(link.c_str(), L"..",
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "no folder link can be made here (error " << ::GetLastError() << ")";
    }
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "the system made no folder link";
    }
    std::vector<FileSystem::Entry> entries;
    ASSERT_FALSE(disk.listDirectory(name("sub"), entries).failed());
    const std::optional<FileSystem::Status> through = disk.status(name("sub\\up"));
    ASSERT_TRUE(through);
    EXPECT_EQ(through->identity, disk.status(utf8Of(folder))->identity);
    const std::vector<FileSystem::Entry> expected = {{"up", FileSystem::Kind::Directory, true, through->identity, {}}};
    EXPECT_EQ(entries, expected);
}

// The folders of an output tree: a new one is made, one that is there in
// any letter case counts as made, and a file in its place is a directory
// missing, in the words a Linux system gives.
TEST_F(WindowsFileSystemTest, MakesAFolderOrFindsItInAnyLetterCase) {
    EXPECT_FALSE(disk.createDirectory(name("Out"), utf8Of(folder)).failed());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Out"));
    put("Out\\kept.sim", "N1\r\n");
    for (const char* again : {"Out", "OUT", "out\\"}) {
        SCOPED_TRACE(again);
        EXPECT_FALSE(disk.createDirectory(name(again), utf8Of(folder)).failed());
    }
    EXPECT_EQ(contentOf("Out\\kept.sim"), "N1\r\n");
    put("taken", "a file");
    const FileSystem::Result inTheWay = disk.createDirectory(name("taken"), utf8Of(folder));
    // In the words mkdir gives: the name is taken by a file.
    EXPECT_EQ(inTheWay.error.words, "file exists");
    EXPECT_EQ(inTheWay.error.number, ErrorNumber::PathFileAccessError);
    EXPECT_EQ(contentOf("taken"), "a file");
    EXPECT_EQ(disk.createDirectory(name("missing\\below"), utf8Of(folder)).error.words, "directory missing");
}

TEST_F(WindowsFileSystemTest, OutputToTheNullDeviceWorks) {
    // The bare device name, not one joined to the test's folder.
    const int handle = opened(disk.openForWriting("NUL"));
    EXPECT_EQ(disk.write(handle, "N10\r\n", 5).bytes, 5U);
    // The device keeps no bytes that could be cut back or committed, yet both calls must report
    // success, so that a conversion into NUL runs like any other.
    EXPECT_FALSE(disk.cutBack(handle, 2).failed());
    EXPECT_FALSE(disk.commit(handle).failed());
    disk.close(handle);
}

TEST_F(WindowsFileSystemTest, StandardStreamsHaveHandlesThatClosingLeavesOpen) {
    const int output = disk.standardHandle(StandardStreams::Stream::Output);
    ASSERT_GE(output, 0);
    // Asking again gives the same handle and not a second one for the same stream.
    EXPECT_EQ(disk.standardHandle(StandardStreams::Stream::Output), output);
    disk.close(output);
    // The status can still be had after close, which shows that the stream behind the handle was
    // left open.
    EXPECT_TRUE(disk.status(output));
}

}  // namespace

// A name that depends on the current drive or on a drive's current folder
// is made whole, for an address that means the same file from anywhere;
// a relative name, a whole one and a share's stay as they are.
TEST(WindowsFileSystemNames, ANameFromTheCurrentDriveOrADrivesFolderIsMadeWhole) {
    WindowsFileSystem disk;
    wchar_t current[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, current), 2U);
    const std::string here = utf8Of(std::filesystem::path(current));
    const std::string drive = here.substr(0, 2);
    const std::string folder = here.ends_with('\\') ? here : here + "\\";
    EXPECT_EQ(disk.fullNameOf("\\nc\\part.iso"), drive + "\\nc\\part.iso");
    EXPECT_EQ(disk.fullNameOf("/nc/part.iso"), drive + "\\nc\\part.iso");
    EXPECT_EQ(disk.fullNameOf(drive + "part.iso"), folder + "part.iso");
    for (const std::string whole :
         {"part.iso", "nc\\part.iso", "C:\\nc\\part.iso", "\\\\server\\share\\part.iso", "\\\\?\\C:\\nc\\part.iso"}) {
        EXPECT_EQ(disk.fullNameOf(whole), whole);
    }
}
