// A batch run that replaces outputs, killed with SIGKILL at many moments of
// its work: each moment is a given call to the file system (a write of the
// program, the naming of a temporary file, a rename, a commit), counted by
// the run itself, so none depends on how fast the machine is. What it
// leaves is at most one named temporary file per worker, and each output is
// its old program or its whole new one.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "platform/posix/PosixFileSystem.h"
#include "schedule/BatchRun.h"
#include "support/ConsoleFakes.h"
#include "support/TemporaryDirectory.h"

namespace {

constexpr std::size_t workers = 4;
constexpr int programs = 24;
constexpr int moments = 20;
const std::string oldOutput = "N1 an older program\r\n";

// The file system of the run, which counts the calls that make the outputs
// and kills its own process at the chosen one (0: never).
class KillingFileSystem final : public PosixFileSystem {
public:
    explicit KillingFileSystem(int killAt) : killAt_(killAt) {}
    int calls() const { return calls_; }

    Transferred write(int handle, const char* from, std::size_t count) override {
        moment();
        return PosixFileSystem::write(handle, from, count);
    }
    Result nameTemporarily(int handle, const std::string& near, std::string& name) override {
        moment();
        return PosixFileSystem::nameTemporarily(handle, near, name);
    }
    Result rename(const std::string& from, const std::string& to) override {
        moment();
        return PosixFileSystem::rename(from, to);
    }
    Result commit(int handle) override {
        moment();
        return PosixFileSystem::commit(handle);
    }

private:
    void moment() {
        if (++calls_ == killAt_) ::raise(SIGKILL);
    }

    int killAt_;
    std::atomic<int> calls_{0};
};

// A program of many blocks, so that its output takes many writes.
std::string programOf(int number) {
    std::string text = "%\r\n";
    for (int block = 1; block <= 6000; ++block) {
        text += "N" + std::to_string(block) + " G1 X" + std::to_string((block + number) % 97) + " Z-" +
                std::to_string(block % 13) + " F0.2\r\n";
    }
    return text + "M30\r\n";
}

struct Folder {
    TemporaryDirectory directory;
    std::vector<BatchRun::File> files;

    Folder() {
        for (int number = 0; number < programs; ++number) {
            const std::string stem = "p" + std::to_string(number);
            directory.write(stem + ".iso", programOf(number));
            directory.write(stem + ".sim", oldOutput);
            files.push_back({directory / (stem + ".iso"), directory / (stem + ".sim"), {}, {}, {}});
        }
    }

    void convert(KillingFileSystem& disk) const {
        FakeBreakFlag breaks;
        BatchRun::Settings settings;
        settings.jobs = workers;
        BatchRun::Channels channels;
        channels.print = [](std::string_view) {};
        channels.report = [](std::string_view) {};
        channels.complain = [](std::string_view) {};
        channels.warn = [](const BatchRun::File&, const std::vector<ProgramWarning>&) {};
        BatchRun run(disk, breaks, settings, std::move(channels));
        run.run(files, {});
    }

    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const std::string& name : directory.files()) {
            if (name.starts_with(".cc300to850-") && name.ends_with(".tmp")) found.push_back(name);
        }
        return found;
    }
};

}  // namespace

TEST(KilledRun, LeavesAtMostOneNamedTemporaryPerWorkerAndEveryOutputOldOrWhole) {
    // A run to the end counts the moments, and gives each output's program.
    std::vector<std::string> converted;
    int calls = 0;
    {
        const Folder whole;
        KillingFileSystem disk(0);
        whole.convert(disk);
        calls = disk.calls();
        for (const BatchRun::File& file : whole.files) converted.push_back(TemporaryDirectory::read(file.output));
        ASSERT_EQ(whole.temporaries(), std::vector<std::string>{});
    }
    ASSERT_GT(calls, moments * 4);
    for (int moment = 1; moment <= moments; ++moment) {
        const int killAt = calls * moment / (moments + 1);
        SCOPED_TRACE("killed at call " + std::to_string(killAt) + " of " + std::to_string(calls));
        const Folder folder;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KillingFileSystem disk(killAt);
            folder.convert(disk);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_LE(folder.temporaries().size(), workers);
        for (std::size_t index = 0; index < folder.files.size(); ++index) {
            const std::string output = TemporaryDirectory::read(folder.files[index].output);
            EXPECT_TRUE(output == oldOutput || output == converted[index]) << folder.files[index].output;
        }
    }
}
#endif
