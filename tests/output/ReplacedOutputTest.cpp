// Batch mode replaces an output by a new file, renamed over the old one:
// the new file takes what the user set on the old one (its permission bits,
// owner and group, extended attributes and access list) before any of the
// program is in it, and keeps it all once written; a new output gets the
// permissions any new file gets.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/BatchConversion.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/ConsoleFakes.h"
#include "support/ConvertedAsBatchRun.h"
#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"
#include "support/WholeProgram.h"

namespace {

const std::string program = "%\r\nN1 G0 X10 Z5\r\nN2 G1 X20 Z-5 F0.2\r\nM30\r\n";
const std::string oldOutput = "N1 an older program\r\n";

struct stat statusOf(const std::string& name) {
    struct stat status {};
    EXPECT_EQ(::stat(name.c_str(), &status), 0) << name;
    return status;
}

std::optional<std::string> attribute(const std::string& file, const std::string& name) {
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(file.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

std::string octal(mode_t mode) {
    std::ostringstream text;
    text << std::oct << mode;
    return text.str();
}

bool unsupported(int code) {
    return code == ENOTSUP || code == EOPNOTSUPP;
}

// The kernel's form of an access list: a version, then entries of a tag,
// permissions and an id, in the order of their tags.
std::string accessList(std::uint32_t namedUser) {
    std::string bytes;
    auto put16 = [&](std::uint16_t value) {
        bytes.append({static_cast<char>(value & 0xff), static_cast<char>(value >> 8)});
    };
    auto put32 = [&](std::uint32_t value) {
        put16(static_cast<std::uint16_t>(value & 0xffff));
        put16(static_cast<std::uint16_t>(value >> 16));
    };
    auto entry = [&](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        put16(tag);
        put16(permissions);
        put32(id);
    };
    constexpr std::uint32_t none = 0xffffffff;
    put32(2);
    entry(0x01, 6, none);       // the owner: read and write
    entry(0x02, 4, namedUser);  // one more user: read
    entry(0x04, 4, none);       // the group: read
    entry(0x10, 4, none);       // the mask: read
    entry(0x20, 0, none);       // others: nothing
    return bytes;
}

// The kernel's form of a file's capabilities: one that lets the program
// bind to a low port.
std::string capabilities() {
    std::string bytes(20, '\0');
    const std::uint32_t words[] = {0x02000001, 1U << 10, 0, 0, 0};  // version 2, effective; permitted
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

// The full names of the temporary files made in `directory`.
std::vector<std::string> temporariesIn(const TemporaryDirectory& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir((directory / ".").c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.ends_with(".tmp")) names.push_back(directory / name);
    }
    ::closedir(listing);
    return names;
}

// The files being written for `directory`: the temporary files named in
// it, and the files without a name made in it, open in this process, each
// by its name in /proc.
std::vector<std::string> filesWrittenIn(const TemporaryDirectory& directory) {
    std::vector<std::string> names = temporariesIn(directory);
    char* real = ::realpath((directory / ".").c_str(), nullptr);
    const std::string unnamedStem = std::string(real != nullptr ? real : "") + "/#";
    std::free(real);
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr) return names;
    while (const dirent* entry = ::readdir(descriptors)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        std::string target(4096, '\0');
        const ssize_t size = ::readlink(link.c_str(), target.data(), target.size());
        if (size <= 0) continue;
        target.resize(static_cast<std::size_t>(size));
        if (target.starts_with(unnamedStem) && target.ends_with(" (deleted)")) names.push_back(link);
    }
    ::closedir(descriptors);
    return names;
}

void writeAll(int handle, const std::string& bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t put = ::write(handle, bytes.data() + written, bytes.size() - written);
        if (put <= 0) return;
        written += static_cast<std::size_t>(put);
    }
}

// The start of a program, at least `size` bytes of whole blocks.
std::string programStart(std::size_t size) {
    std::string start = "%\r\n";
    for (int block = 1; start.size() < size; ++block) {
        start += "N" + std::to_string(block % 10000) + " G1 X" + std::to_string(block % 97) + " Z-2\r\n";
    }
    return start;
}

class ReplacedOutput : public testing::Test {
protected:
    void SetUp() override {
        input_ = work_.write("part.iso", program);
        output_ = work_ / "part.sim";
    }

    std::string writeOldOutput(mode_t mode) {
        work_.write("part.sim", oldOutput);
        EXPECT_EQ(::chmod(output_.c_str(), mode), 0);
        return output_;
    }

    void convert(PosixFileSystem::NewFiles newFiles = PosixFileSystem::NewFiles::Unnamed, bool force = false) {
        PosixFileSystem disk({}, newFiles);
        FakeBreakFlag breaks;
        BatchConversion::Review review;
        review.replaceReadOnly = force;
        BatchConversion batch(disk, ProgramKind::Main, breaks, review);
        const BatchConversion::Outcome outcome = convertedAsBatchRun(batch, disk, input_, output_);
        ASSERT_TRUE(outcome.converted()) << outcome.words;
        ASSERT_NE(TemporaryDirectory::read(output_), oldOutput);
        EXPECT_EQ(work_.files(), (std::vector<std::string>{"part.iso", "part.sim"}));
    }

    // Converts a program into the output that comes through a named pipe,
    // its start first: more than the pipe holds, so that the conversion has
    // taken some of it, and so made its temporary file, once it is written.
    // `meanwhile` runs while the conversion waits for the rest.
    BatchConversion::Outcome convertSlowly(const std::function<void()>& meanwhile,
                                           PosixFileSystem::NewFiles newFiles = PosixFileSystem::NewFiles::Unnamed) {
        const std::string slow = work_ / "slow.iso";
        EXPECT_EQ(::mkfifo(slow.c_str(), 0600), 0);
        std::thread feeder([&] {
            // A conversion that stops early makes the write fail instead of
            // ending the test program.
            sigset_t brokenPipe;
            sigemptyset(&brokenPipe);
            sigaddset(&brokenPipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
            const int end = ::open(slow.c_str(), O_WRONLY | O_CLOEXEC);
            writeAll(end, programStart(static_cast<std::size_t>(::fcntl(end, F_GETPIPE_SZ)) + 1));
            meanwhile();
            writeAll(end, "N9999 M30\r\n");
            ::close(end);
        });
        PosixFileSystem disk({}, newFiles);
        FakeBreakFlag breaks;
        BatchConversion conversion(disk, ProgramKind::Main, breaks);
        const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, slow, output_);
        feeder.join();
        ::unlink(slow.c_str());
        return outcome;
    }

    TemporaryDirectory work_;
    std::string input_;
    std::string output_;
};

}  // namespace

TEST_F(ReplacedOutput, KeepsThePermissionBitsOfTheOldFile) {
    for (const mode_t mode : {0600U, 0640U, 0755U, 0444U, 02750U}) {
        SCOPED_TRACE(mode);
        writeOldOutput(mode);
        convert(PosixFileSystem::NewFiles::Unnamed, (mode & S_IWUSR) == 0);
        EXPECT_EQ(statusOf(output_).st_mode & 07777U, mode);
    }
}

// An output its owner may not write is kept, whoever converts, as the DOS
// program's create failed on one; with --force it is replaced and stays as
// read-only as it was.
TEST_F(ReplacedOutput, ThatIsReadOnlyIsKeptUnlessForced) {
    for (const mode_t mode : {0444U, 0400U, 0555U, 0044U}) {
        SCOPED_TRACE(octal(mode));
        writeOldOutput(mode);
        PosixFileSystem disk;
        FakeBreakFlag breaks;
        BatchConversion batch(disk, ProgramKind::Main, breaks);
        const BatchConversion::Outcome kept = convertedAsBatchRun(batch, disk, input_, output_);
        ASSERT_FALSE(kept.converted());
        EXPECT_EQ(kept.words, "cannot replace " + output_ + ": it is read-only");
        EXPECT_EQ(TemporaryDirectory::read(output_), oldOutput);
        EXPECT_EQ(statusOf(output_).st_mode & 07777U, mode);
        EXPECT_EQ(work_.files(), (std::vector<std::string>{"part.iso", "part.sim"}));

        convert(PosixFileSystem::NewFiles::Unnamed, true);
        EXPECT_EQ(statusOf(output_).st_mode & 07777U, mode);
    }
}

TEST_F(ReplacedOutput, ThatIsNewGetsTheUsualPermissionsLessTheUmask) {
    using NewFiles = PosixFileSystem::NewFiles;
    for (const NewFiles newFiles :
         {NewFiles::Unnamed, NewFiles::RenamedWithoutReplacing, NewFiles::RenamedOverAHeldName}) {
        for (const mode_t mask : {0U, 022U, 027U, 077U, 0277U}) {
            SCOPED_TRACE("new files " + std::to_string(static_cast<int>(newFiles)) + ", umask " + std::to_string(mask));
            ::unlink(output_.c_str());
            const mode_t before = ::umask(mask);
            convert(newFiles);
            ::umask(before);
            EXPECT_EQ(statusOf(output_).st_mode & 07777U, 0666U & ~mask);
        }
    }
}

TEST_F(ReplacedOutput, KeepsTheOwnerAndGroupOfTheOldFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    writeOldOutput(0640);
    ASSERT_EQ(::chown(output_.c_str(), 1234, 5678), 0);
    convert();
    EXPECT_EQ(statusOf(output_).st_uid, 1234U);
    EXPECT_EQ(statusOf(output_).st_gid, 5678U);
    EXPECT_EQ(statusOf(output_).st_mode & 07777, 0640U);
}

TEST_F(ReplacedOutput, KeepsTheExtendedAttributesOfTheOldFile) {
    // Capabilities, which only root may set, are the attribute that any
    // write to a file removes.
    const struct {
        const char* name;
        std::string value;
    } attributes[] = {
        {"user.cc300.note", "lathe 3, checked by the foreman"},
        {"security.capability", capabilities()},
    };
    for (const auto& kept : attributes) {
        SCOPED_TRACE(kept.name);
        ::unlink(output_.c_str());
        writeOldOutput(0644);
        if (::setxattr(output_.c_str(), kept.name, kept.value.data(), kept.value.size(), 0) != 0) {
            if (unsupported(errno) || errno == EPERM) continue;  // not kept here, or not by this user
            ADD_FAILURE() << "setxattr: " << errno;
            continue;
        }
        convert();
        EXPECT_EQ(attribute(output_, kept.name), kept.value);
    }
}

TEST_F(ReplacedOutput, KeepsTheSetIdBitsWhenAnOrdinaryUserConvertsIt) {
    // A write by a user without the privilege to keep them clears these
    // bits: the conversion is made as such a user, in a directory of its own.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((work_ / ".").c_str(), 65534, 65534), 0);
    }
    const mode_t modes[] = {04750U, 02750U, 06755U};
    const std::string kept = asUnprivilegedUser([&] {
        std::string found;
        for (const mode_t mode : modes) {
            writeOldOutput(mode);
            PosixFileSystem disk;
            FakeBreakFlag breaks;
            BatchConversion conversion(disk, ProgramKind::Main, breaks);
            const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, input_, output_);
            if (!outcome.converted()) found += outcome.words + ": ";
            found += octal(statusOf(output_).st_mode & 07777U) + " ";
        }
        return found;
    });
    EXPECT_EQ(kept, octal(modes[0]) + " " + octal(modes[1]) + " " + octal(modes[2]) + " ");
}

// Written without a name, or under a temporary one where the file system
// makes no file without a name.
TEST_F(ReplacedOutput, TakesWhatTheUserSetOnTheOldFileBeforeItIsWritten) {
    using NewFiles = PosixFileSystem::NewFiles;
    for (const NewFiles newFiles : {NewFiles::Unnamed, NewFiles::RenamedWithoutReplacing}) {
        SCOPED_TRACE(newFiles == NewFiles::Unnamed ? "without a name" : "under a temporary name");
        writeOldOutput(0640);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(output_.c_str(), 1234, 5678), 0);
        }
        const std::string note = "lathe 3";
        const bool noted = ::setxattr(output_.c_str(), "user.cc300.note", note.data(), note.size(), 0) == 0;
        std::vector<std::string> written;
        std::vector<std::string> named;
        struct stat during {};
        std::optional<std::string> noteDuring;
        const mode_t mask = ::umask(022);
        const BatchConversion::Outcome outcome = convertSlowly(
            [&] {
                written = filesWrittenIn(work_);
                named = temporariesIn(work_);
                if (written.size() != 1) return;
                ::stat(written[0].c_str(), &during);
                noteDuring = attribute(written[0], "user.cc300.note");
            },
            newFiles);
        ::umask(mask);
        ASSERT_TRUE(outcome.converted()) << outcome.words;
        ASSERT_EQ(written.size(), 1U);
        EXPECT_EQ(named.size(), newFiles == NewFiles::Unnamed ? 0U : 1U);
        EXPECT_EQ(during.st_mode & 07777U, 0640U);
        if (root) {
            EXPECT_EQ(during.st_uid, 1234U);
            EXPECT_EQ(during.st_gid, 5678U);
        }
        if (noted) {
            EXPECT_EQ(noteDuring, note);
        }
    }
}

// Another user finds no file by its name while the program is written,
// and where it has one, it cannot open it.
TEST_F(ReplacedOutput, ThatIsPrivateIsOpenToNoOneElseWhileItIsConverted) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can try the files as another user";
    using NewFiles = PosixFileSystem::NewFiles;
    for (const NewFiles newFiles : {NewFiles::Unnamed, NewFiles::RenamedWithoutReplacing}) {
        SCOPED_TRACE(newFiles == NewFiles::Unnamed ? "without a name" : "under a temporary name");
        writeOldOutput(0600);
        // Another user may look into the directory, and would be let into
        // any file made there with the usual permissions.
        ASSERT_EQ(::chmod((work_ / ".").c_str(), 0755), 0);
        std::string tried;
        const mode_t mask = ::umask(022);
        const BatchConversion::Outcome outcome = convertSlowly(
            [&] {
                tried = asUnprivilegedUser([this] {
                    std::string opened;
                    for (const std::string& temporary : temporariesIn(work_)) {
                        const int handle = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
                        opened += temporary + (handle >= 0 ? ": opened\n" : ": refused\n");
                        if (handle >= 0) ::close(handle);
                    }
                    return opened;
                });
            },
            newFiles);
        ::umask(mask);
        ASSERT_TRUE(outcome.converted()) << outcome.words;
        if (newFiles == NewFiles::Unnamed) {
            EXPECT_EQ(tried, "");
        } else {
            EXPECT_NE(tried.find(".tmp: refused"), std::string::npos) << tried;
        }
        EXPECT_EQ(tried.find("opened"), std::string::npos) << tried;
    }
}

TEST_F(ReplacedOutput, KeepsTheAccessListOfTheOldFile) {
    writeOldOutput(0600);
    const std::string list = accessList(4321);
    if (::setxattr(output_.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
        if (unsupported(errno)) GTEST_SKIP() << "this file system keeps no access lists";
        FAIL() << "setxattr: " << errno;
    }
    const std::optional<std::string> before = attribute(output_, "system.posix_acl_access");
    ASSERT_TRUE(before);
    convert();
    EXPECT_EQ(attribute(output_, "system.posix_acl_access"), before);
    EXPECT_EQ(statusOf(output_).st_mode & 07777, 0640U);
}

TEST_F(ReplacedOutput, LeavesAnotherHardLinkWithTheOldProgram) {
    writeOldOutput(0644);
    const std::string other = work_ / "part.keep.sim";
    ASSERT_EQ(::link(output_.c_str(), other.c_str()), 0);
    PosixFileSystem disk;
    FakeBreakFlag breaks;
    BatchConversion batch(disk, ProgramKind::Main, breaks);
    ASSERT_TRUE(convertedAsBatchRun(batch, disk, input_, output_).converted());
    EXPECT_NE(TemporaryDirectory::read(output_), oldOutput);
    EXPECT_EQ(TemporaryDirectory::read(other), oldOutput);
    EXPECT_EQ(statusOf(other).st_nlink, 1U);
}

// An ordinary user replaces an output it may write but not read, and one
// of another owner's that is open to the user's group: the new file has
// the old one's permission bits, and its group where the owner cannot be
// given, rather than the group the folder hands down.
TEST_F(ReplacedOutput, AnOrdinaryUserKeepsWhatItMaySetOfTheOldFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make the files of another owner";
    constexpr unsigned user = 65534;  // the unprivileged user, and its only group
    constexpr unsigned otherUser = 1234;
    constexpr unsigned otherGroup = 5678;
    const struct {
        const char* what;
        mode_t mode;
        unsigned owner;
        mode_t folderMode;  // the folder is the user's, its group otherGroup
    } cases[] = {
        {"write-only for its owner, the user", 0200U, user, 0755U},
        {"another owner's, open to the user's group, in a folder that hands down its group", 0664U, otherUser, 02775U},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeOldOutput(c.mode);
        ASSERT_EQ(::chown(output_.c_str(), c.owner, user), 0);
        ASSERT_EQ(::chown((work_ / ".").c_str(), user, otherGroup), 0);
        ASSERT_EQ(::chmod((work_ / ".").c_str(), c.folderMode), 0);
        const std::string words = asUnprivilegedUser([&] {
            PosixFileSystem disk;
            FakeBreakFlag breaks;
            BatchConversion conversion(disk, ProgramKind::Main, breaks);
            const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, input_, output_);
            return outcome.converted() ? std::string("converted") : outcome.words;
        });
        EXPECT_EQ(words, "converted");
        EXPECT_NE(TemporaryDirectory::read(output_), oldOutput);
        EXPECT_EQ(statusOf(output_).st_mode & 07777U, c.mode);
        EXPECT_EQ(statusOf(output_).st_uid, user);
        EXPECT_EQ(statusOf(output_).st_gid, user);
        EXPECT_EQ(work_.files(), (std::vector<std::string>{"part.iso", "part.sim"}));
    }
}

// Names of this process's temporary files that are there already, one a
// link to another file, are never written through: each temporary file is
// one made new.
TEST_F(ReplacedOutput, WritesNoTemporaryNameThatIsThereAlready) {
    const std::string victim = work_.write("victim.txt", "someone's file\r\n");
    const std::string stem = work_ / (".cc300to850-" + std::to_string(::getpid()) + "-");
    for (const bool outputExists : {true, false}) {
        SCOPED_TRACE(outputExists ? "replaced" : "new");
        ::unlink(output_.c_str());
        if (outputExists) writeOldOutput(0644);
        for (int number = 0; number < 3; ++number) ::unlink((stem + std::to_string(number) + ".tmp").c_str());
        ASSERT_EQ(::symlink(victim.c_str(), (stem + "0.tmp").c_str()), 0);
        work_.write(stem.substr(stem.rfind('/') + 1) + "1.tmp", "another's temporary\r\n");
        PosixFileSystem disk({}, PosixFileSystem::NewFiles::RenamedWithoutReplacing);
        FakeBreakFlag breaks;
        BatchConversion conversion(disk, ProgramKind::Main, breaks);
        const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, input_, output_);
        ASSERT_TRUE(outcome.converted()) << outcome.words;
        EXPECT_EQ(TemporaryDirectory::read(victim), "someone's file\r\n");
        EXPECT_EQ(TemporaryDirectory::read(stem + "1.tmp"), "another's temporary\r\n");
        struct stat link {};
        EXPECT_EQ(::lstat((stem + "0.tmp").c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode));
        struct stat output {};
        ASSERT_EQ(::lstat(output_.c_str(), &output), 0);
        EXPECT_TRUE(S_ISREG(output.st_mode));
        EXPECT_NE(TemporaryDirectory::read(output_), oldOutput);
        EXPECT_NE(TemporaryDirectory::read(output_), "someone's file\r\n");
    }
}
