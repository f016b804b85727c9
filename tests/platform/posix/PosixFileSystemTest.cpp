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
// limit set for the case must not stay with the tests after it.
TEST(PosixFileSystem, MakesRoomForHandlesUpToTheLimitAndKeepsNoneOpen) {
    if (tableSize() < 0) GTEST_SKIP() << "no table size shown in /proc";
    const struct {
        std::size_t count;
        rlim_t limit;
    } cases[] = {
        {1000, 4096},
        {5000, 300},  // only as far as the limit lets it
        {0, 4096},
        {1, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " under a limit of " + std::to_string(c.limit));
        EXPECT_EXIT(
            {
                rlimit limit{};
                getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = std::min(c.limit, limit.rlim_max);
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
                const long before = openDescriptors();
                PosixFileSystem files;
                files.makeRoomForHandles(c.count);
                const bool roomMade = tableSize() >= static_cast<long>(std::min<rlim_t>(c.count, limit.rlim_cur));
                const bool noneKept = openDescriptors() == before;
                std::_Exit(roomMade && noneKept ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace
