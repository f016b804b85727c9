#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix/PosixFileSystem.h"
#include "support/TemporaryDirectory.h"

namespace {

// The room in this process's table of descriptors, as the system shows it.
long tableSize() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("FDSize:")) return std::stol(line.substr(7));
    }
    return -1;
}

long openDescriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

// Each case runs in a child of its own: the table only ever grows, and the
// limits set for the case must not stay with the tests after it.
TEST(PosixFileSystem, MakesRoomForHandlesUpToTheLimitAndKeepsNoneOpen) {
    if (tableSize() < 0) GTEST_SKIP() << "no table size shown in /proc";
    rlimit own{};
    getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 4096) GTEST_SKIP() << "a hard limit below 4096 handles";
    const struct {
        std::size_t count;
        rlim_t soft;
        rlim_t hard;
        std::size_t room;  // what the run may hold
    } cases[] = {
        {1000, 4096, 4096, 1000}, {1000, 256, 4096, 1000},  // a soft limit below the room is raised
        {1000, 256, 600, 600},                              // only as far as the hard limit
        {5000, 300, 300, 300},    {0, 4096, 4096, 0},      {1, 4096, 4096, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " under limits of " + std::to_string(c.soft) + " and " +
                     std::to_string(c.hard));
        EXPECT_EXIT(
            {
                rlimit limit{};
                limit.rlim_cur = c.soft;
                limit.rlim_max = c.hard;
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
                const long before = openDescriptors();
                PosixFileSystem files;
                const std::size_t room = files.makeRoomForHandles(c.count);
                getrlimit(RLIMIT_NOFILE, &limit);
                const bool roomMade = room == c.room && tableSize() >= static_cast<long>(room) &&
                                      limit.rlim_cur >= room && limit.rlim_max == c.hard;
                const bool noneKept = openDescriptors() == before;
                std::_Exit(roomMade && noneKept ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

#if defined(__x86_64__)
// From now on this process is refused the change of a file's permission
// bits, as a file system that keeps none refuses it.
bool refusePermissionChanges() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A replacement that cannot take the old file's permission bits could be
// open to more than the old file is: it is not made, and nothing of it is
// left. Each case runs in a child of its own, which the refusal stays with.
TEST(PosixFileSystem, AReplacementThatCannotTakeTheOldFilesPermissionsIsNotMade) {
    using NewFiles = PosixFileSystem::NewFiles;
    for (const NewFiles newFiles : {NewFiles::Unnamed, NewFiles::RenamedWithoutReplacing}) {
        SCOPED_TRACE(newFiles == NewFiles::Unnamed ? "without a name" : "under a temporary name");
        TemporaryDirectory work;
        const std::string old = work.write("part.sim", "N1 an older program\r\n");
        EXPECT_EXIT(
            {
                PosixFileSystem files({}, newFiles);
                bool created = false;
                const FileSystem::Opened hold = files.openToReplace(old, created);
                if (hold.failed() || created || !refusePermissionChanges()) std::_Exit(2);
                std::string name = "unset";
                const FileSystem::Opened made = files.createReplacement(hold.handle, old, name);
                const bool refused = made.failed() && made.error.words == "permission denied" && name.empty();
                const bool nothingLeft = work.files() == std::vector<std::string>{"part.sim"};
                std::_Exit(refused && nothingLeft ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
#endif

}  // namespace
