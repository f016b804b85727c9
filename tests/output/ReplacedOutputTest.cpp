// Batch mode replaces an output by a new file, renamed over the old one:
// the new file takes what the user set on the old one (its permission bits,
// owner and group, extended attributes and access list), and a new output
// gets the permissions any new file gets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/BatchConversion.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/ConsoleFakes.h"
#include "support/ConvertedAsBatchRun.h"
#include "support/TemporaryDirectory.h"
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

    void convert(PosixFileSystem::NewFiles newFiles = PosixFileSystem::NewFiles::Unnamed) {
        PosixFileSystem disk({}, newFiles);
        FakeBreakFlag breaks;
        BatchConversion batch(disk, ProgramKind::Main, breaks);
        const BatchConversion::Outcome outcome = convertedAsBatchRun(batch, disk, input_, output_);
        ASSERT_TRUE(outcome.converted()) << outcome.words;
        ASSERT_NE(TemporaryDirectory::read(output_), oldOutput);
        EXPECT_EQ(work_.files(), (std::vector<std::string>{"part.iso", "part.sim"}));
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
        convert();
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
    writeOldOutput(0644);
    const std::string note = "lathe 3, checked by the foreman";
    if (::setxattr(output_.c_str(), "user.cc300.note", note.data(), note.size(), 0) != 0) {
        if (unsupported(errno)) GTEST_SKIP() << "this file system keeps no user attributes";
        FAIL() << "setxattr: " << errno;
    }
    convert();
    EXPECT_EQ(attribute(output_, "user.cc300.note"), note);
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
