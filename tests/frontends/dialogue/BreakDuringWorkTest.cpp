#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/PosixFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "support/WholeProgram.h"

namespace {

std::string lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "N" + std::to_string(i) + " G1 X1\r\n";
    return text;
}

// A disk on which a break arrives after a given number of reads: in the
// middle of the count (the first pass) or of the conversion (the second).
class BreakingDisk : public MemoryFileSystem {
public:
    void breakAfter(FakeBreakFlag& flag, int reads) {
        flag_ = &flag;
        readsLeft_ = reads;
    }
    Transferred read(int handle, char* into, std::size_t count) override {
        if (flag_ != nullptr && readsLeft_-- == 0) flag_->set = true;
        return MemoryFileSystem::read(handle, into, count);
    }

private:
    FakeBreakFlag* flag_ = nullptr;
    int readsLeft_ = 0;
};

// Notes how many files are open when the console hands the terminal back.
struct RecordingHandBack final : HandBack {
    explicit RecordingHandBack(const MemoryFileSystem& watched) : disk(watched) {}
    void handBack(ScreenModel&) override {
        ++handBacks;
        openAtHandBack = disk.openHandles();
    }
    const MemoryFileSystem& disk;
    int handBacks = 0;
    int openAtHandBack = -1;
};

// A break is acted on before the next line or block, not at the next
// redraw of the progress line, which can be far away: during the count it
// ends the program before the output is created, so an old file of that
// name stays as it was; during the conversion the output keeps whole lines.
// The terminal is handed back first, while the files are still open: the
// closing of a big output can take a while, the operator need not wait.
TEST(BreakDuringWork, EndsTheProgramBeforeTheNextLineOrBlock) {
    const std::string input = lines(50000);  // blocks of 64 KiB: 11 reads a pass
    const struct {
        const char* when;
        int readsBeforeBreak;
        bool outputCreated;
    } cases[] = {{"during the count", 5, false}, {"during the conversion", 17, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        BasicWholeProgram<BreakingDisk> program;
        BreakingDisk& disk = program.disk;
        disk.breakAfter(program.breakFlag, c.readsBeforeBreak);
        disk.addFile("p.iso", input);
        disk.addFile("p.sim", "OLD PROGRAM\r\n");
        program.keyboard.type("p.iso\nn\n");
        RecordingHandBack handBack(disk);
        program.console.connect(handBack);

        EXPECT_EQ(program.run.execute(), 130);
        EXPECT_EQ(handBack.handBacks, 1);
        EXPECT_GT(handBack.openAtHandBack, 0) << "the files were closed before the terminal was handed back";
        const std::string sim = disk.content("p.sim");
        if (c.outputCreated) {
            // The lines converted before the break reach the file, whole.
            EXPECT_TRUE(input.starts_with(sim));
            EXPECT_TRUE(sim.ends_with("\r\n"));
            EXPECT_GT(sim.size(), 4 * TextFile::defaultBlockSize);
            EXPECT_LT(sim.size(), input.size());
        } else {
            EXPECT_EQ(sim, "OLD PROGRAM\r\n");
        }
        EXPECT_EQ(disk.openHandles(), 0);
        EXPECT_EQ(program.keyboard.discards, 1);  // typed-ahead keys are dropped
    }
}

// An input that could not be read twice the same way, or would wait for a
// writer, is refused with the general message before the conversion
// opens anything: nothing waits, and no output is created.
TEST(BreakDuringWork, AnInputThatIsNotARegularFileIsRefusedWithoutWaiting) {
    const struct {
        const char* what;
        std::string (*make)(const TemporaryDirectory&);
    } cases[] = {
        {"a named pipe",
         [](const TemporaryDirectory& d) {
             ::mkfifo((d / "part.iso").c_str(), 0644);
             return d / "part.iso";
         }},
        {"a socket",
         [](const TemporaryDirectory& d) {
             const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string name = d / "part.iso";
             std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
             EXPECT_EQ(::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(handle);
             return name;
         }},
        {"a character device", [](const TemporaryDirectory&) { return std::string("/dev/zero"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        const std::string input = c.make(directory);
        BasicWholeProgram<PosixFileSystem> program;
        program.keyboard.type(input + "\nn\n");
        EXPECT_EQ(program.run.execute(), 1);  // the dialogue again, until the keys run out
        EXPECT_EQ(program.row(15, 20, 36), " Unknown error...");
        EXPECT_FALSE(TemporaryDirectory::exists(ConversionRun::makeOutputName(input)));
    }
}

}  // namespace
