#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontends/cli/CommandLine.h"
#include "schedule/BatchRun.h"
#include "support/FailingThreadStarter.h"
#include "support/MemoryFileSystem.h"

#ifndef _WIN32
#include "support/StartedCommandLine.h"
#include "support/TemporaryDirectory.h"
#endif

namespace {

std::string fixture(const std::string& name) {
    std::ifstream file(std::string(CC300_FIXTURES) + "/programs/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

// A break flag that a worker thread may set while others look at it.
class SharedBreakFlag : public BreakFlag {
public:
    bool isSet() const override { return set.load(); }
    int exitStatus() const override { return 130; }
    void clear() override { set = false; }
    std::atomic<bool> set{false};
};

// Channels that show nothing; the complaints go to `problems` when given.
BatchRun::Channels quietChannels(std::vector<std::string>* problems = nullptr) {
    BatchRun::Channels channels;
    channels.print = [](std::string_view) {};
    channels.report = [](std::string_view) {};
    channels.warn = [](const BatchRun::File&, const std::vector<ProgramWarning>&) {};
    channels.complain = [problems](std::string_view text) {
        if (problems != nullptr) problems->emplace_back(text);
    };
    return channels;
}

TEST(BatchRun, ParsesTheArchiveOptions) {
    const struct {
        std::vector<std::string> arguments;
        bool recursive;
        bool followLinks;
        std::vector<std::string> includes;
        std::optional<std::size_t> jobs;
        std::optional<bool> progress;
    } cases[] = {
        {{"-m", "progs"}, false, false, {}, {}, {}},
        {{"-mr", "progs"}, true, false, {}, {}, {}},
        {{"-m", "--recursive", "progs"}, true, false, {}, {}, {}},
        {{"-m", "-R", "progs"}, true, true, {}, {}, {}},
        {{"-m", "--dereference-recursive", "progs"}, true, true, {}, {}, {}},
        {{"-m", "--include=*.nc", "--include", "*.ISO", "progs"}, false, false, {"*.nc", "*.ISO"}, {}, {}},
        {{"-m", "-j", "4", "progs"}, false, false, {}, 4, {}},
        {{"-mj1", "progs"}, false, false, {}, 1, {}},
        {{"-m", "--jobs=16", "progs"}, false, false, {}, 16, {}},
        {{"-m", "--progress", "progs"}, false, false, {}, {}, true},
        {{"-m", "--progress", "--no-progress", "progs"}, false, false, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const CommandLine::Request request = CommandLine::parse(c.arguments);
        ASSERT_EQ(request.action, CommandLine::Action::Convert) << request.problem;
        EXPECT_EQ(request.recursive, c.recursive);
        EXPECT_EQ(request.followLinks, c.followLinks);
        EXPECT_EQ(request.includes, c.includes);
        EXPECT_EQ(request.jobs, c.jobs);
        EXPECT_EQ(request.progress, c.progress);
        EXPECT_EQ(request.files, std::vector<std::string>{"progs"});
    }
    for (const char* jobs : {"0", "x", "-1", "", "4x"}) {
        SCOPED_TRACE(jobs);
        const CommandLine::Request request = CommandLine::parse({"-m", "-j", jobs, "progs"});
        EXPECT_EQ(request.action, CommandLine::Action::RefuseUsage);
        EXPECT_EQ(request.problem, "invalid number of jobs '" + std::string(jobs) + "'");
    }
}

// Files in three folders on four workers: each report line comes when its
// output has its name and its folder has been committed, and in the order
// of the files.
TEST(BatchRun, ReportsAFileOnlyOnceItsOutputAndItsFolderAreCommitted) {
    MemoryFileSystem disk;
    const std::string program = fixture("flange.iso");
    std::vector<BatchRun::File> files;
    for (const std::string folder : {"a", "b", "c"}) {
        disk.addDirectory(folder);
        for (int file = 0; file < 40; ++file) {
            const std::string name = folder + "/p" + std::to_string(100 + file);
            disk.addFile(name + ".iso", program);
            files.push_back({name + ".iso", name + ".sim", {}, {}});
        }
    }
    files[7].refusal = "refused for the test";

    const SharedBreakFlag breaks;
    BatchRun::Settings settings;
    settings.jobs = 4;
    std::vector<std::string> printed;
    std::vector<std::string> problems;
    std::mutex lock;
    BatchRun::Channels channels = quietChannels(&problems);
    channels.report = [&](std::string_view text) {
        const std::lock_guard hold(lock);
        const std::string line(text);
        const std::string output = line.substr(line.find(" -> ") + 4, line.size() - 5 - line.find(" -> "));
        const std::string folder = output.substr(0, output.find('/'));
        const std::vector<std::string> commits = disk.committedDirectories();
        EXPECT_TRUE(disk.exists(output)) << output;
        EXPECT_NE(std::find(commits.begin(), commits.end(), folder), commits.end()) << output;
        printed.push_back(line);
    };
    BatchRun run(disk, breaks, settings, std::move(channels));
    const BatchRun::Totals totals = run.run(files, {});

    EXPECT_EQ(totals.converted, files.size() - 1);
    EXPECT_EQ(totals.failed, 1U);
    EXPECT_EQ(problems, std::vector<std::string>{"cc300to850: a/p107.iso: refused for the test\n"});
    std::vector<std::string> expected;
    for (const BatchRun::File& file : files) {
        if (file.refusal.empty()) expected.push_back(file.input + " -> " + file.output + "\n");
    }
    EXPECT_EQ(printed, expected);
    // One commit per folder for a run this short, not one per file.
    EXPECT_LE(disk.committedDirectories().size(), 3U * 2U);
    for (const std::string& name : disk.names()) EXPECT_EQ(name.find(".temporary"), std::string::npos) << name;
}

// A break from inside the run: the files finished before the first one it
// stopped are reported and there, nothing after them is, and nothing
// temporary is left.
TEST(BatchRun, ABreakKeepsTheFinishedHeadOfTheRowAndDropsTheRest) {
    for (const std::size_t jobs : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        MemoryFileSystem disk;
        const std::string program = fixture("flange.iso");
        std::vector<BatchRun::File> files;
        disk.addDirectory("a");
        for (int file = 0; file < 60; ++file) {
            const std::string name = "a/p" + std::to_string(100 + file);
            disk.addFile(name + ".iso", program);
            files.push_back({name + ".iso", name + ".sim", {}, {}});
        }
        SharedBreakFlag breaks;
        BatchRun::Settings settings;
        settings.jobs = jobs;
        std::atomic<int> reads{0};
        settings.review.progress = [&](std::uint64_t, std::uint64_t) {
            if (++reads == 40) breaks.set = true;
        };
        std::vector<std::string> printed;
        BatchRun::Channels channels = quietChannels();
        channels.report = [&](std::string_view text) { printed.emplace_back(text); };
        BatchRun run(disk, breaks, settings, std::move(channels));
        run.run(files, {});
        EXPECT_LT(printed.size(), files.size());
        for (std::size_t index = 0; index < files.size(); ++index) {
            const bool reported = index < printed.size();
            if (reported) {
                EXPECT_EQ(printed[index], files[index].input + " -> " + files[index].output + "\n");
            }
            EXPECT_EQ(disk.exists(files[index].output), reported) << files[index].output;
        }
        for (const std::string& name : disk.names()) EXPECT_EQ(name.find(".temporary"), std::string::npos) << name;
    }
}

// A disk on which another program makes a name while the finished outputs
// wait for their commit.
class NameTakenWhileWaiting : public MemoryFileSystem {
public:
    explicit NameTakenWhileWaiting(std::string name) : name_(std::move(name)) {}
    Result commitFileSystem(const std::string& name) override {
        if (!exists(name_)) addFile(name_, "N1 another program's file\r\n");
        return MemoryFileSystem::commitFileSystem(name);
    }

private:
    std::string name_;
};

// A new output whose name another program takes while it waits to be
// named: that file fails without a trace and the name keeps the other's
// file; the other files convert.
TEST(BatchRun, ANameTakenWhileItsOutputWaitsFailsThatFileOnly) {
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "files without a name" : "temporary names");
        NameTakenWhileWaiting disk("a/p105.sim");
        if (!unnamedFiles) disk.refuseUnnamedFiles();
        std::vector<BatchRun::File> files;
        disk.addDirectory("a");
        for (int file = 0; file < 40; ++file) {
            const std::string name = "a/p" + std::to_string(100 + file);
            disk.addFile(name + ".iso", fixture("flange.iso"));
            files.push_back({name + ".iso", name + ".sim", {}, {}});
        }
        const SharedBreakFlag breaks;
        BatchRun::Settings settings;
        settings.jobs = 4;
        std::vector<std::string> problems;
        BatchRun::Channels channels = quietChannels(&problems);
        BatchRun run(disk, breaks, settings, std::move(channels));
        const BatchRun::Totals totals = run.run(files, {});

        EXPECT_EQ(totals.converted, files.size() - 1);
        EXPECT_EQ(problems, std::vector<std::string>{
                                "cc300to850: a/p105.iso: cannot create a/p105.sim: in use by another conversion\n"});
        EXPECT_EQ(disk.content("a/p105.sim"), "N1 another program's file\r\n");
        EXPECT_EQ(disk.content("a/p104.sim"), fixture("flange.main.sim"));
        EXPECT_EQ(disk.openHandles(), 0);
        EXPECT_EQ(disk.names().size(), 2 * files.size());
    }
}

// Hundreds of outputs wait for their commit while the first ones are
// reported slowly, half of them replacing an output that holds its name:
// the run made room for every handle it held at once before it began, and
// a process allowed only a few handles converts every file all the same,
// with fewer waiting and fewer converting at once.
TEST(BatchRun, MakesRoomForEveryHandleItHoldsAtOnce) {
    constexpr std::size_t noLimit = static_cast<std::size_t>(-1);
    const struct {
        bool diff;
        std::size_t handleLimit;
        int mostOpenAtLeast;  // the slow report let the workers run ahead
    } cases[] = {
        {false, noLimit, 257}, {true, noLimit, 65}, {false, 40, 1}, {true, 40, 1}, {false, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.diff ? "with a diff" : "without a diff") +
                     (c.handleLimit == noLimit ? "" : ", at most " + std::to_string(c.handleLimit) + " handles"));
        MemoryFileSystem disk;
        const std::string program = fixture("flange.iso");
        std::vector<BatchRun::File> files;
        for (int file = 0; file < 700; ++file) {
            const std::string name = "p" + std::to_string(1000 + file);
            disk.addFile(name + ".iso", program);
            if (file % 2 == 0) disk.addFile(name + ".sim", "an older output\r\n");
            files.push_back({name + ".iso", name + ".sim", {}, {}});
        }
        disk.limitHandles(c.handleLimit);
        const SharedBreakFlag breaks;
        BatchRun::Settings settings;
        settings.jobs = 8;
        if (c.diff) settings.review.diff = ProgramDiff::Style{};
        std::vector<std::string> problems;
        BatchRun::Channels channels = quietChannels(&problems);
        bool first = true;
        channels.report = [&first](std::string_view) {
            if (std::exchange(first, false)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        BatchRun run(disk, breaks, settings, std::move(channels));
        EXPECT_EQ(run.run(files, {}).converted, files.size());
        EXPECT_EQ(problems, std::vector<std::string>{});
        EXPECT_GE(disk.mostHandlesOpen(), c.mostOpenAtLeast);
        EXPECT_GE(disk.roomForHandles(), static_cast<std::size_t>(disk.mostHandlesOpen()));
        EXPECT_EQ(disk.openHandles(), 0);
    }
}

// A batch run on eight threads whose first, second, ... thread cannot be
// started, alone or with every one after it: the files' own workers, those
// that convert a large program in chunks, the one that writes its chunks
// and the one that commits them. Each file converts all the same, with
// fewer threads or on the calling one, to the same bytes, the same reports
// and the same diff as with every thread, and leaves nothing temporary.
TEST(BatchRun, AThreadThatCannotStartLeavesTheWorkToTheOthers) {
    std::string program = "%\r\nDFS,P1001,SHAFT,\r\nN5 G0 Z5\r\n";
    for (int block = 0; block < 400; ++block) program += "N10 G1 X5 Y2\r\nN20 G0 X1 Z3 F5000\r\n";
    program += "M30\r\n";
    struct Run {
        BatchRun::Totals totals;
        std::vector<std::string> reports;
        std::vector<std::string> problems;
        std::string diff;
        std::vector<std::string> outputs;
        std::set<std::string> names;
        int openHandles = 0;
    };
    auto runWith = [&program](ThreadStarter& threads, bool diff) {
        MemoryFileSystem disk;
        std::vector<BatchRun::File> files;
        for (const std::string name : {"a", "b"}) {
            disk.addFile(name + ".iso", program);
            files.push_back({name + ".iso", name + ".sim", {}, {}});
        }
        disk.addFile("b.sim", "an older output\r\n");
        const SharedBreakFlag breaks;
        BatchRun::Settings settings;
        settings.jobs = 8;
        settings.review.chunkSize = 1024;
        settings.review.threads = &threads;
        if (diff) settings.review.diff = ProgramDiff::Style{};
        Run run;
        std::mutex lock;
        BatchRun::Channels channels = quietChannels(&run.problems);
        channels.report = [&](std::string_view text) { run.reports.emplace_back(text); };
        channels.print = [&](std::string_view text) {
            const std::lock_guard hold(lock);
            run.diff.append(text);
        };
        // The outputs' times in the diff are those of the memory disk's
        // clock, which counts the files made, in whatever order they were.
        auto withoutOutputTimes = [](const std::string& text) {
            std::string kept;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = std::min(text.find('\n', at), text.size());
                std::string_view line(text.data() + at, end - at);
                if (line.starts_with("+++ ")) line = line.substr(0, line.find('\t'));
                kept.append(line).append("\n");
                at = end + 1;
            }
            return kept;
        };
        run.totals = BatchRun(disk, breaks, settings, std::move(channels)).run(files, {});
        run.diff = withoutOutputTimes(run.diff);
        for (const BatchRun::File& file : files) run.outputs.push_back(disk.content(file.output));
        run.names = disk.names();
        run.openHandles = disk.openHandles();
        return run;
    };
    for (const bool diff : {false, true}) {
        FailingThreadStarter none(0, false);
        const Run everyThread = runWith(none, diff);
        ASSERT_EQ(everyThread.totals.converted, 2U);
        // Each file's workers, in chunks, and their writer and committer.
        ASSERT_GT(none.asked(), 6U);
        for (const bool andAfter : {false, true}) {
            for (std::size_t failing = 1;; ++failing) {
                SCOPED_TRACE("start " + std::to_string(failing) + (andAfter ? " and after" : "") + " fails" +
                             (diff ? ", with a diff" : ""));
                FailingThreadStarter threads(failing, andAfter);
                const Run run = runWith(threads, diff);
                EXPECT_EQ(run.totals.converted, 2U);
                EXPECT_EQ(run.totals.failed, 0U);
                EXPECT_EQ(run.problems, std::vector<std::string>{});
                EXPECT_EQ(run.reports, everyThread.reports);
                EXPECT_EQ(run.outputs, everyThread.outputs);
                EXPECT_EQ(run.diff, everyThread.diff);
                EXPECT_EQ(run.names, everyThread.names);
                EXPECT_EQ(run.openHandles, 0);
                if (threads.asked() < failing) break;
            }
        }
    }
}

#ifndef _WIN32
// An output folder that cannot be made fails the files that were to go
// there, and only those.
TEST(BatchRun, AFolderThatCannotBeMadeFailsItsFilesOnly) {
    TemporaryDirectory root;
    std::filesystem::create_directories(root / "progs/sub");
    std::filesystem::create_directories(root / "out/progs");
    root.write("progs/a.iso", fixture("flange.iso"));
    root.write("progs/sub/b.iso", fixture("flange.iso"));
    root.write("out/progs/sub", "a file where the folder would go");
    const Started started = start({"-m", "-w", "-r", "-o", root / "out", root / "progs"});
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.output, root / "progs/a.iso" + " -> " + root / "out/progs/a.sim" + "\n");
    EXPECT_EQ(started.error, "cc300to850: " + root / "progs/sub/b.iso" + ": cannot create directory " +
                                 root / "out/progs/sub" + ": directory missing\n");
}
#endif

}  // namespace
