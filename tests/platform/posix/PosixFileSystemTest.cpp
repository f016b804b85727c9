#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/PosixFileSystem.h"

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

}  // namespace
