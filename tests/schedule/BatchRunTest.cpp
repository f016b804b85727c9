#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>

#include "support/RedirectedFileSystem.h"
#include "support/StartedCommandLine.h"
#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"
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
    // A name in a directory holds no "/": such a pattern could never match.
    const CommandLine::Request path = CommandLine::parse({"-m", "--include=sub/*", "progs"});
    EXPECT_EQ(path.action, CommandLine::Action::RefuseUsage);
    EXPECT_EQ(path.problem,
              "invalid pattern 'sub/*' for '--include': it is matched against a name in a directory, which holds no "
              "'/'");

    const struct {
        std::vector<std::string> arguments;
        bool quiet;
        std::optional<bool> summary;
    } reporting[] = {
        {{"-m", "progs"}, false, {}},
        {{"-mq", "progs"}, true, {}},
        {{"-m", "--quiet", "--summary", "progs"}, true, true},
        {{"-m", "--summary", "--no-summary", "progs"}, false, false},
    };
    for (const auto& c : reporting) {
        SCOPED_TRACE(c.arguments[1]);
        const CommandLine::Request request = CommandLine::parse(c.arguments);
        ASSERT_EQ(request.action, CommandLine::Action::Convert) << request.problem;
        EXPECT_EQ(request.quiet, c.quiet);
        EXPECT_EQ(request.summary, c.summary);
    }
}

#ifndef _WIN32
// The summary ends every call of more than one file, and -q keeps it, the
// warnings and the failures while it drops the report lines.
TEST(BatchRun, TheSummaryEndsACallOfManyFilesAndQuietKeepsAllButTheReportLines) {
    TemporaryDirectory root;
    const std::string good = root.write("good.iso", "DFS,P1,T,\r\nN9 M30\r\n");
    const std::string warned = root.write("warned.iso", "DFS,P2,T,\r\nN2 M30 M05\r\n");
    const std::string missing = root / "missing.iso";
    const std::string warning = warned +
                                ":2:8: warning: the text after M30 is dropped: 'N2 M30 M05' -> 'N2 M30' [-Wm30-cut]\n" +
                                "    2 | N2 M30 M05\n      |        ^~~\n";
    const std::string failure = missing + ": error: file not found\n";
    const std::string reports = good + " -> " + root / "good.sim" + "\n" + warned + " -> " + root / "warned.sim" + "\n";
    const struct {
        std::vector<std::string> arguments;
        std::string output;
        std::string error;
    } cases[] = {
        {{"-m", good, warned, missing}, reports, warning + failure + "cc300to850: 2 converted, 1 failed, 1 warning\n"},
        {{"-m", "-q", good, warned, missing}, "", warning + failure + "cc300to850: 2 converted, 1 failed, 1 warning\n"},
        {{"-m", "--no-summary", good, warned, missing}, reports, warning + failure},
        {{"-m", good}, good + " -> " + root / "good.sim" + "\n", ""},
        {{"-m", "--summary", "-q", good}, "", "cc300to850: 1 converted, 0 failed, 0 warnings\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        const Started started = start(c.arguments);
        EXPECT_EQ(started.output, c.output);
        EXPECT_EQ(started.error, c.error);
    }
}
#endif

// Tells of each output whether its own commit came before its name, and of
// each commit of a whole file system which one it was: the folder "b"
// lies on a file system of its own.
class RecordingDisk : public MemoryFileSystem {
public:
    Result commit(int handle) override {
        const std::lock_guard hold(lock_);
        committed_.insert(handle);
        return MemoryFileSystem::commit(handle);
    }
    Result nameUnnamed(int handle, const std::string& name) override {
        {
            const std::lock_guard hold(lock_);
            committedBeforeName[name] = committed_.count(handle) != 0;
        }
        return MemoryFileSystem::nameUnnamed(handle, name);
    }
    void close(int handle) override {
        {
            const std::lock_guard hold(lock_);
            committed_.erase(handle);
        }
        MemoryFileSystem::close(handle);
    }
    std::optional<Status> status(const std::string& name) override {
        std::optional<Status> found = MemoryFileSystem::status(name);
        if (found && (name == "b" || name.starts_with("b/"))) found->identity.device = 2;
        return found;
    }
    Result commitFileSystem(const std::string& name) override {
        {
            const std::lock_guard hold(lock_);
            const std::optional<Status> folder = status(name.substr(0, name.find('/')));
            fileSystemsCommitted.push_back(folder ? folder->identity.device : 0);
        }
        return MemoryFileSystem::commitFileSystem(name);
    }

    std::map<std::string, bool> committedBeforeName;
    std::vector<std::uint64_t> fileSystemsCommitted;

private:
    std::mutex lock_;
    std::set<int> committed_;
};

// Many outputs are committed together, one call for each file system they
// are on, however the folders follow each other; a large one is committed
// by its worker before it takes its name, however many files the call has.
TEST(BatchRun, CommitsEachFileSystemOnceAndEachLargeOutputOnItsOwnBeforeItsName) {
    const struct {
        std::string label;
        std::size_t lines;  // of each input
        std::vector<std::string> folders;
    } cases[] = {
        {"small, on two file systems", 3, {"a", "b", "a", "c", "b"}},
        {"large", 150'000, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingDisk disk;
        std::string program;
        for (std::size_t line = 0; line < c.lines; ++line) program += "N" + std::to_string(line % 1000) + " G0\r\n";
        std::vector<BatchRun::File> files;
        for (const std::string& folder : c.folders) {
            if (!disk.status(folder)) disk.addDirectory(folder);
        }
        for (std::size_t file = 0; file < 16; ++file) {
            const std::string name = c.folders[file % c.folders.size()] + "/p" + std::to_string(100 + file);
            disk.addFile(name + ".iso", program);
            files.push_back({name + ".iso", name + ".sim", {}, {}, {}});
        }
        const SharedBreakFlag breaks;
        BatchRun::Settings settings;
        settings.jobs = 4;
        BatchRun run(disk, breaks, settings, quietChannels());
        ASSERT_EQ(run.run(files, {}).converted, files.size());
        ASSERT_EQ(disk.committedBeforeName.size(), files.size());
        const bool large = c.lines > 1000;
        for (const auto& [output, committed] : disk.committedBeforeName) {
            EXPECT_GE(disk.content(output).size(), large ? 1'000'000U : 1U) << output;
            EXPECT_EQ(committed, large) << output;
        }
        std::vector<std::uint64_t> expected;
        if (!large) expected = {1, 2};
        std::sort(disk.fileSystemsCommitted.begin(), disk.fileSystemsCommitted.end());
        EXPECT_EQ(disk.fileSystemsCommitted, expected);
    }
}

#ifndef _WIN32
// A device or a named pipe among the inputs could keep a worker waiting
// where no break reaches it: such a call starts no worker threads and
// converts one file after the other on the calling thread.
TEST(BatchRun, ADeviceOrAPipeAmongTheInputsConvertsOneFileAfterTheOther) {
    TemporaryDirectory root;
    std::vector<BatchRun::File> files;
    for (const char* name : {"a", "b", "c"}) {
        files.push_back(
            {root.write(std::string(name) + ".iso", "N1 G0\r\n"), root / (std::string(name) + ".sim"), {}, {}, {}});
    }
    const std::string pipe = root / "pipe.iso";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string input;  // among the files; empty: none
    } cases[] = {{"files only", ""}, {"with a device", "/dev/null"}, {"with a named pipe", pipe}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BatchRun::File> call = files;
        if (!c.input.empty()) call.insert(call.begin() + 1, {c.input, root / "other.sim", {}, {}, {}});
        // The pipe's writer comes once the conversion opens it.
        std::thread writer;
        if (c.input == pipe) {
            writer = std::thread([&] { std::ofstream(pipe, std::ios::binary) << "N1 G0\r\n"; });
        }
        RedirectedFileSystem disk(-1, -1, -1);
        FailingThreadStarter threads(0, false);
        const SharedBreakFlag breaks;
        BatchRun::Settings settings;
        settings.jobs = 4;
        settings.review.threads = &threads;
        BatchRun run(disk, breaks, settings, quietChannels());
        EXPECT_GE(run.run(call, {}).converted, files.size());
        if (writer.joinable()) writer.join();
        EXPECT_EQ(threads.asked() == 0, !c.input.empty());
        EXPECT_TRUE(TemporaryDirectory::exists(root / "c.sim"));
    }
}
#endif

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
            files.push_back({name + ".iso", name + ".sim", {}, {}, {}});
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
    EXPECT_EQ(problems, std::vector<std::string>{"a/p107.iso: error: refused for the test\n"});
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
//
// Where the break then ends the program by its signal, the run ends without
// a summary, as any tool the signal ends; elsewhere (Windows) the summary
// counts the files the break left unconverted too.
TEST(BatchRun, ABreakKeepsTheFinishedHeadOfTheRowAndDropsTheRest) {
    for (const auto& [jobs, summaryAfterBreak] :
         {std::pair{std::size_t{1}, false}, std::pair{std::size_t{4}, false}, std::pair{std::size_t{4}, true}}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers" + (summaryAfterBreak ? ", summary after the break" : ""));
        MemoryFileSystem disk;
        const std::string program = fixture("flange.iso");
        std::vector<BatchRun::File> files;
        disk.addDirectory("a");
        for (int file = 0; file < 60; ++file) {
            const std::string name = "a/p" + std::to_string(100 + file);
            disk.addFile(name + ".iso", program);
            files.push_back({name + ".iso", name + ".sim", {}, {}, {}});
        }
        SharedBreakFlag breaks;
        BatchRun::Settings settings;
        settings.jobs = jobs;
        settings.summary = true;
        settings.summaryAfterBreak = summaryAfterBreak;
        std::atomic<int> reads{0};
        settings.review.progress = [&](std::uint64_t, std::uint64_t) {
            if (++reads == 40) breaks.set = true;
        };
        std::vector<std::string> printed;
        std::string complaints;
        BatchRun::Channels channels = quietChannels();
        channels.report = [&](std::string_view text) { printed.emplace_back(text); };
        channels.complain = [&](std::string_view text) { complaints.append(text); };
        BatchRun run(disk, breaks, settings, std::move(channels));
        run.run(files, {});
        EXPECT_LT(printed.size(), files.size());
        EXPECT_EQ(complaints, summaryAfterBreak ? "cc300to850: " + std::to_string(printed.size()) +
                                                      " converted, 0 failed, 0 warnings, " +
                                                      std::to_string(files.size() - printed.size()) + " not converted\n"
                                                : "");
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

// A reader of the reports that leaves (a pipe to `head`): the report being
// written then reaches nobody, and that file and those after it leave no
// new output, with a diff before each report or without; the files
// reported stay.
TEST(BatchRun, AFileWhoseReportReachesNobodyLeavesNoNewOutput) {
    for (const bool diff : {false, true}) {
        SCOPED_TRACE(diff ? "with its diff" : "report lines only");
        MemoryFileSystem disk;
        std::vector<BatchRun::File> files;
        for (int file = 0; file < 5; ++file) {
            const std::string name = "p" + std::to_string(100 + file);
            disk.addFile(name + ".iso", "N1 G0\r\nN2 Z5\r\n");
            files.push_back({name + ".iso", name + ".sim", {}, {}, {}});
        }
        disk.addFile("p104.sim", "OLD\r\n");
        SharedBreakFlag stops;
        BatchRun::Settings settings;
        if (diff) settings.review.diff = ProgramDiff::Style{};
        bool gone = false;
        std::size_t reports = 0;
        BatchRun::Channels channels = quietChannels();
        // The third report line finds the reader gone, as a stop does.
        channels.report = [&](std::string_view) {
            if (++reports == 3) gone = stops.set = true;
        };
        channels.readerGone = [&gone] { return gone; };
        BatchRun run(disk, stops, settings, std::move(channels));
        run.run(files, {});
        EXPECT_TRUE(disk.exists("p100.sim"));
        EXPECT_TRUE(disk.exists("p101.sim"));
        EXPECT_FALSE(disk.exists("p102.sim"));
        EXPECT_FALSE(disk.exists("p103.sim"));
        // Without a diff a group's outputs take their names before the
        // first of their reports: an old file replaced then is not brought
        // back, though the new one is whole.
        EXPECT_EQ(disk.content("p104.sim"), diff ? "OLD\r\n" : "N1 G0\r\nN2 G64Z5\r\n");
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
            files.push_back({name + ".iso", name + ".sim", {}, {}, {}});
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
                                "a/p105.iso: error: cannot create a/p105.sim: in use by another conversion\n"});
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
            files.push_back({name + ".iso", name + ".sim", {}, {}, {}});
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
            files.push_back({name + ".iso", name + ".sim", {}, {}, {}});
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
    EXPECT_EQ(started.error, root / "progs/sub/b.iso" + ": error: cannot create directory " + root / "out/progs/sub" +
                                 ": file exists\n"
                                 "cc300to850: 1 converted, 1 failed, 0 warnings\n");
}

// A chain of folders below `top` whose full names grow past what the
// system takes in one name; made and removed one level at a time, by
// handles, since no full name reaches the deepest. Its first folder whose
// name is too long is `tooLong`.
class TooDeepChain {
public:
    explicit TooDeepChain(const std::string& top) : top_(top) {
        int parent = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
        std::string full = top;
        while (parent >= 0 && full.size() < 4096 + level_.size()) {
            ::mkdirat(parent, level_.c_str(), 0755);
            full += "/" + level_;
            if (tooLong.empty() && full.size() >= 4096) tooLong = full;
            const int child = ::openat(parent, level_.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(parent);
            parent = child;
            ++levels_;
        }
        if (parent < 0) return;
        const int program = ::openat(parent, "d.iso", O_WRONLY | O_CREAT, 0644);
        if (program >= 0) ::close(program);
        ::close(parent);
    }
    ~TooDeepChain() { removeBelow(::open(top_.c_str(), O_RDONLY | O_DIRECTORY), levels_); }
    TooDeepChain(const TooDeepChain&) = delete;
    TooDeepChain& operator=(const TooDeepChain&) = delete;

    std::string tooLong;

private:
    void removeBelow(int parent, std::size_t levels) {
        if (parent < 0) return;
        if (levels == 0) {
            ::unlinkat(parent, "d.iso", 0);
        } else {
            removeBelow(::openat(parent, level_.c_str(), O_RDONLY | O_DIRECTORY), levels - 1);
            ::unlinkat(parent, level_.c_str(), AT_REMOVEDIR);
        }
        ::close(parent);
    }

    std::string top_;
    const std::string level_ = std::string(250, 'x');
    std::size_t levels_ = 0;
};

// A socket bound to a name, for as long as it lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& name) : handle_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
        bound = ::bind(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() { ::close(handle_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    bool bound = false;

private:
    int handle_;
};

// Every kind of entry the walk cannot examine or convert, in one tree, as
// a user that permissions hold for: each is named with the system's
// reason, those that could not be examined fail the run, and the rest of
// the tree converts.
TEST(BatchRun, NamesEveryEntryOfATreeThatItCannotExamineOrConvertAndConvertsTheRest) {
    const std::string program = fixture("flange.iso");
    const std::string outcome = asUnprivilegedUser([&program] {
        TemporaryDirectory root;
        for (const char* folder : {"progs", "progs/sub", "progs/closed", "progs/locked", "progs/deep"}) {
            std::filesystem::create_directories(root / folder);
        }
        root.write("progs/a.iso", program);
        root.write("progs/sub/e.iso", program);
        root.write("progs/notes.txt", "not a program");
        root.write("progs/closed/b.iso", program);
        root.write("progs/locked/c.iso", program);
        std::filesystem::create_symlink("missing.iso", root / "progs/dangling.iso");
        std::filesystem::create_symlink("loop.iso", root / "progs/loop.iso");
        std::filesystem::create_symlink("/dev/null", root / "progs/null.iso");
        ::mkfifo((root / "progs/fifo.iso").c_str(), 0644);
        const BoundSocket socket(root / "progs/socket.iso");
        if (!socket.bound) return std::string("<no socket could be bound>");
        const TooDeepChain chain(root / "progs/deep");
        // Listed but not entered, and not even listed.
        ::chmod((root / "progs/closed").c_str(), 0644);
        ::chmod((root / "progs/locked").c_str(), 0);

        const Started started = start({"-m", "-w", "-r", "--no-summary", root / "progs"});
        ::chmod((root / "progs/closed").c_str(), 0755);
        ::chmod((root / "progs/locked").c_str(), 0755);
        std::string seen = "status " + std::to_string(started.status) + "\n" + started.output + started.error;
        for (const char* output : {"progs/a.sim", "progs/sub/e.sim"}) {
            seen += std::string(output) + (TemporaryDirectory::exists(root / output) ? " made\n" : " missing\n");
        }
        // Names as the test writes them.
        for (const auto& [long_, short_] :
             {std::pair{chain.tooLong, std::string("TOO-LONG")}, {root / "", std::string("ROOT/")}}) {
            for (std::size_t at = seen.find(long_); at != std::string::npos; at = seen.find(long_, at)) {
                seen.replace(at, long_.size(), short_);
            }
        }
        return seen;
    });
    EXPECT_EQ(outcome,
              "status 1\n"
              "ROOT/progs/a.iso -> ROOT/progs/a.sim\n"
              "ROOT/progs/sub/e.iso -> ROOT/progs/sub/e.sim\n"
              "ROOT/progs/closed/b.iso: error: permission denied\n"
              "ROOT/progs/dangling.iso: error: file not found\n"
              "TOO-LONG: error: file name too long\n"
              "cc300to850: warning: ROOT/progs/fifo.iso: a named pipe, skipped\n"
              "ROOT/progs/locked: error: permission denied\n"
              "ROOT/progs/loop.iso: error: too many levels of symbolic links\n"
              "cc300to850: warning: ROOT/progs/null.iso: a character device, skipped\n"
              "cc300to850: warning: ROOT/progs/socket.iso: a socket, skipped\n"
              "progs/a.sim made\n"
              "progs/sub/e.sim made\n");
}

// What a call selects, or refuses to select, before anything is written.
TEST(BatchRun, ACallThatSelectsNothingOrWouldWriteIntoItsOwnTreeSaysSoAndFails) {
    TemporaryDirectory root;
    std::filesystem::create_directories(root / "progs/sub");
    std::filesystem::create_directories(root / "empty");
    root.write("progs/a.iso", fixture("flange.iso"));
    root.write("progs/sub/b.iso", fixture("flange.iso"));
    const std::string into = ", into itself\n";
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"-m", root / "empty"}, "cc300to850: no programs in " + root / "empty" + " match *.iso\n"},
        {{"-m", "--include=*.NC", "--include=*.nc", "-r", root / "progs"},
         "cc300to850: no programs in " + root / "progs" + " match *.NC or *.nc\n"},
        {{"-m", "--include=", root / "progs"}, "cc300to850: no programs in " + root / "progs" + " match ''\n"},
        {{"-m", "-r", "-o", root / "progs", root / "progs"},
         "cc300to850: output directory " + root / "progs" + ": cannot convert a directory, " + root / "progs" + into},
        {{"-m", "-r", "-o", root / "progs/sub/", root / "progs"},
         "cc300to850: output directory " + root / "progs/sub/" + ": cannot convert a directory, " + root / "progs" +
             into},
        {{"-m", "-o", root / "progs/sub/..", root / "empty", root / "progs/"},
         "cc300to850: output directory " + root / "progs/sub/.." + ": cannot convert a directory, " + root / "progs/" +
             into},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 2]);
        const Started started = start(c.arguments);
        EXPECT_EQ(started.status, 1);
        EXPECT_EQ(started.output, "");
        EXPECT_EQ(started.error, c.error);
        // Nothing was written anywhere.
        EXPECT_FALSE(TemporaryDirectory::exists(root / "progs/a.sim"));
        EXPECT_FALSE(TemporaryDirectory::exists(root / "progs/progs"));
        EXPECT_FALSE(TemporaryDirectory::exists(root / "progs/sub/progs"));
    }
    // An output directory beside the tree is no part of it.
    std::filesystem::create_directories(root / "progs-out");
    const Started beside = start({"-m", "-w", "-q", "--no-summary", "-o", root / "progs-out", root / "progs"});
    EXPECT_EQ(beside.status, 0) << beside.error;
    EXPECT_TRUE(TemporaryDirectory::exists(root / "progs-out/progs/a.sim"));
}

// With links followed, a program reached by two paths is one program.
TEST(BatchRun, ADirectoryThatLinksReachTwiceIsConvertedAndReportedOnce) {
    TemporaryDirectory root;
    std::filesystem::create_directories(root / "s/real");
    root.write("s/real/p.iso", fixture("flange.iso"));
    std::filesystem::create_directory_symlink("real", root / "s/link");
    const Started started = start({"-m", "-w", "-R", root / "s"});
    EXPECT_EQ(started.status, 0) << started.error;
    EXPECT_EQ(started.output, root / "s/link/p.iso" + " -> " + root / "s/link/p.sim" + "\n");
    EXPECT_EQ(started.error, "");
    EXPECT_TRUE(TemporaryDirectory::exists(root / "s/real/p.sim"));
}
#endif

}  // namespace
