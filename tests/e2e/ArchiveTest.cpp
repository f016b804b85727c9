#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/TestDirectory.h"

namespace {

namespace fs = std::filesystem;

// A main program of about `blocks` blocks, its number in its header.
std::string program(int number, int blocks) {
    std::string text = "%\r\nDFS,P" + std::to_string(1000 + number) + ",ARCHIVE,\r\n";
    for (int line = 1; line <= blocks; ++line) {
        text += "N" + std::to_string(line) + " G1 X" + std::to_string(line % 97) + " Z-2 F5000\r\n";
    }
    return text + "N99999 M30\r\n";
}

ChildOutcome convert(const std::string& directory, std::vector<std::string> arguments) {
    ChildRequest request;
    request.arguments = {CC300_PROGRAM, "-m"};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.directory = directory;
    return ChildProcess::run(request);
}

// Every regular file below `root`, by its name relative to it, with its
// content.
std::map<std::string, std::string> filesBelow(const std::string& root) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        found[fs::relative(entry.path(), root).string()] = {std::istreambuf_iterator<char>(file), {}};
    }
    return found;
}

std::vector<std::string> temporariesBelow(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().starts_with(".cc300to850-")) found.push_back(entry.path().string());
    }
    return found;
}

// The "INPUT -> OUTPUT" lines of a report, as pairs.
std::vector<std::pair<std::string, std::string>> reported(const std::string& output) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find(" -> ");
        if (arrow != std::string::npos) pairs.emplace_back(line.substr(0, arrow), line.substr(arrow + 4));
    }
    return pairs;
}

// An archive with folders inside folders, programs in several letter cases
// beside other files, a link that leads back up, a program that cannot be
// converted, two programs that would share an output and two programs of
// one number.
void makeArchive(const TestDirectory& root) {
    fs::create_directories(root / "progs/sub/deep");
    fs::create_directories(root / "progs/Other");
    fs::create_directories(root / "progs/zz");
    int number = 0;
    for (const char* name : {"progs/a.iso", "progs/B.ISO", "progs/Zz.Iso", "progs/sub/c.iso", "progs/sub/deep/d.iso",
                             "progs/sub/deep/e.iso", "progs/Other/f.iso", "progs/Other/f.ISO"}) {
        ++number;
        root.write(name, program(number, 40 + number * 7));
    }
    root.write("progs/sub/bad.iso", "%\r\nN1 G1 X" + std::string(300, '1') + "\r\n");
    // Two programs of one number, one in a folder below the other's: the
    // warning names the one that comes first in the order of the files.
    root.write("progs/zz/same.iso", program(2, 30));
    root.write("progs/notes.txt", "not a program\r\n");
    fs::create_directory_symlink("..", root / "progs/sub/up");
}

TEST(Archive, OneWorkerAndEightGiveTheSameOutputsReportsAndStatusAsFilesOneByOne) {
    const std::vector<std::vector<std::string>> calls = {{"-R", "progs"}, {"-R", "-o", "out", "progs"}};
    for (const std::vector<std::string>& call : calls) {
        SCOPED_TRACE(call.size() == 2 ? "beside the inputs" : "in an output directory");
        std::vector<ChildOutcome> outcomes;
        std::vector<std::map<std::string, std::string>> trees;
        for (const char* jobs : {"-j1", "-j8"}) {
            TestDirectory root;
            makeArchive(root);
            if (call.size() > 2) fs::create_directory(root / "out");
            std::vector<std::string> arguments = call;
            arguments.emplace_back(jobs);
            outcomes.push_back(convert(root.path(), arguments));
            trees.push_back(filesBelow(root.path()));
            EXPECT_TRUE(temporariesBelow(root.path()).empty());
        }
        EXPECT_EQ(outcomes[0].status, 1);
        EXPECT_EQ(outcomes[1].status, outcomes[0].status);
        EXPECT_EQ(outcomes[1].output, outcomes[0].output);
        EXPECT_EQ(outcomes[1].errors, outcomes[0].errors);
        EXPECT_EQ(trees[1], trees[0]);

        const std::string out = call.size() > 2 ? "out/" : "";
        EXPECT_EQ(outcomes[0].output, "progs/B.ISO -> " + out + "progs/B.sim\n" +                  //
                                          "progs/Other/f.ISO -> " + out + "progs/Other/f.sim\n" +  //
                                          "progs/Zz.Iso -> " + out + "progs/Zz.sim\n" +            //
                                          "progs/a.iso -> " + out + "progs/a.sim\n" +              //
                                          "progs/sub/c.iso -> " + out + "progs/sub/c.sim\n" +      //
                                          "progs/sub/deep/d.iso -> " + out + "progs/sub/deep/d.sim\n" +
                                          "progs/sub/deep/e.iso -> " + out + "progs/sub/deep/e.sim\n" +
                                          "progs/zz/same.iso -> " + out + "progs/zz/same.sim\n");
        EXPECT_EQ(outcomes[0].errors, "progs/Other/f.iso: error: the output " + out +
                                          "progs/Other/f.sim would overwrite the output of progs/Other/f.ISO\n"
                                          "progs/sub/bad.iso:2:1: error: the block is longer than 255 bytes\n"
                                          "    2 | N1 G1 X" +
                                          std::string(300, '1') +
                                          "\n"
                                          "      | ^\n"
                                          "cc300to850: warning: progs/sub/up: recursive directory loop\n"
                                          "progs/zz/same.iso:2:1: warning: the header '% MPF 1002' is also that of "
                                          "an earlier file: one program overwrites the other on the control "
                                          "[-Wsame-program-number]\n"
                                          "    2 | DFS,P1002,ARCHIVE,\n"
                                          "      | ^~~\n"
                                          "progs/B.ISO:2:1: note: the earlier file with the header '% MPF 1002'\n"
                                          "    2 | DFS,P1002,ARCHIVE,\n"
                                          "      | ^~~\n"
                                          "cc300to850: 8 converted, 2 failed, 1 warning\n");

        // Each output is what converting its input alone gives.
        for (const auto& [input, output] : reported(outcomes[0].output)) {
            TestDirectory alone;
            alone.write("p.iso", trees[0].at(input));
            const ChildOutcome single = convert(alone.path(), {"p.iso"});
            EXPECT_EQ(single.status, 0) << input;
            EXPECT_EQ(trees[0].at(output), alone.read("p.sim")) << input;
        }
    }
}

}  // namespace

// The program started on its own, its standard output and error in files,
// so that a test can watch its reports come and stop it in the middle.
class RunningProgram {
public:
    RunningProgram(const std::string& directory, const std::vector<std::string>& arguments)
        : output_(directory + "/.report"), errors_(directory + "/.errors") {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(directory.c_str()) != 0) {
                ::_exit(127);
            }
            std::vector<char*> argv;
            std::vector<std::string> all = {CC300_PROGRAM, "-m"};
            all.insert(all.end(), arguments.begin(), arguments.end());
            for (std::string& argument : all) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(CC300_PROGRAM, argv.data());
            ::_exit(127);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Waits until `ready` says so; false when the program ended before.
    template <typename Ready>
    bool await(const Ready& ready) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (ready()) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                status_ = status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // Sends the signal and waits for the end: the wait status.
    int stop(int signal) {
        if (!ended_) {
            ::kill(pid_, signal);
            ::waitpid(pid_, &status_, 0);
            ended_ = true;
        }
        return status_;
    }

    std::string output() const { return readAll(output_); }
    std::string errors() const { return readAll(errors_); }
    // How many files without a name it holds open: outputs written and not
    // yet named.
    std::size_t unnamedFiles() const {
        std::size_t count = 0;
        std::error_code failed;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", failed)) {
            const std::string target = fs::read_symlink(entry.path(), failed).string();
            if (target.find("/#") != std::string::npos && target.ends_with(" (deleted)")) ++count;
        }
        return count;
    }

private:
    static std::string readAll(const std::string& name) {
        std::ifstream file(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    std::string output_;
    std::string errors_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// A break or a terminating signal in the middle of a run on several
// workers: the files finished before it are committed and reported, the
// reported ones are there and whole, nothing else was put in place, no
// temporary file is left, and the program ends by the signal.
// One large program, converted in chunks on several threads, against the
// same program on one: the output, the report, the warnings and the status
// are the same, for a program that converts and for one that fails far
// down. The program settles its first G64 and header late and warns
// throughout.
TEST(Archive, OneLargeProgramInChunksGivesWhatOneThreadGives) {
    std::string converts = "N1 G1 X1 z2\r\nMSG (SETUP)\r\n";
    for (int line = 0; line < 120000; ++line) {
        converts += "N" + std::to_string(line) + " G1 X" + std::to_string(line % 97) +
                    (line % 5000 == 7 ? " z1" : " Z-2") + (line % 3 == 0 ? " F5000\r\n" : "\r\n");
        if (line == 60000) converts += "DFS,P1001,LATE,\r\nDFS,P1002,SECOND,\r\n";
        if (line % 7919 == 0) converts += "N7 G1 X1 F50001\r\n";
    }
    converts += "N99999 M30\r\n";
    const std::string fails =
        converts.substr(0, converts.size() / 4 * 3) + "DFS,P1001\r\n" + converts.substr(converts.size() / 4 * 3);
    // The diff's file headers name the files' times, which differ from
    // one run to the other.
    auto withoutFileHeaders = [](const std::string& output) {
        std::string kept;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("--- big.") && !line.starts_with("+++ big.")) kept += line + "\n";
        }
        return kept;
    };
    const std::vector<std::vector<std::string>> reviews = {{}, {"--diff", "-v"}};
    for (const auto& [label, content] : {std::pair{"converts", converts}, std::pair{"fails", fails}}) {
        for (const std::vector<std::string>& review : reviews) {
            SCOPED_TRACE(std::string(label) + (review.empty() ? "" : ", with the diff and the counts"));
            std::vector<ChildOutcome> outcomes;
            std::vector<std::map<std::string, std::string>> trees;
            for (const char* jobs : {"-j1", "-j8"}) {
                TestDirectory root;
                root.write("big.iso", content);
                std::vector<std::string> arguments = review;
                arguments.insert(arguments.end(), {jobs, "big.iso"});
                outcomes.push_back(convert(root.path(), arguments));
                trees.push_back(filesBelow(root.path()));
            }
            EXPECT_EQ(outcomes[1].status, outcomes[0].status);
            // Megabytes of diff: compared without printing them.
            const std::string one = withoutFileHeaders(outcomes[0].output);
            const std::string eight = withoutFileHeaders(outcomes[1].output);
            EXPECT_TRUE(eight == one) << one.size() << " bytes on one thread, " << eight.size() << " on eight";
            EXPECT_EQ(outcomes[0].output.find("@@ -") != std::string::npos, !review.empty());
            EXPECT_EQ(outcomes[1].errors, outcomes[0].errors);
            EXPECT_TRUE(trees[1] == trees[0]);
            EXPECT_EQ(trees[0].size(), std::string(label) == "converts" ? 2U : 1U);
            EXPECT_NE(outcomes[0].errors.find("[-Wsecond-header]"), std::string::npos) << outcomes[0].errors;
            // A warning that a worker found far down, numbered as one thread numbers it.
            const std::string farDown = std::string(label) == "converts" ? "big.iso:118806:10: warning: F5000"
                                                                         : "big.iso:55444:10: warning: F5000";
            EXPECT_NE(outcomes[0].errors.find(farDown), std::string::npos) << outcomes[0].errors;
        }
    }
}

TEST(Archive, ABreakInTheMiddleOfAParallelRunLeavesOnlyWholeReportedOutputs) {
    const std::string content = program(1, 5000);
    std::string expected;
    {
        TestDirectory alone;
        alone.write("p.iso", content);
        ASSERT_EQ(convert(alone.path(), {"p.iso"}).status, 0);
        expected = alone.read("p.sim");
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        TestDirectory root;
        constexpr int files = 300;
        for (int folder = 0; folder < 3; ++folder) {
            fs::create_directories(root / ("progs/f" + std::to_string(folder)));
            for (int file = 0; file < files / 3; ++file) {
                root.write("progs/f" + std::to_string(folder) + "/p" + std::to_string(1000 + file) + ".iso", content);
            }
        }
        // Stopped once a good number of files are finished and wait for
        // their commit, written without a name or under a temporary one.
        RunningProgram running(root.path(), {"-w", "-r", "-j2", "progs"});
        ASSERT_TRUE(running.await([&] {
            try {
                return running.unnamedFiles() + temporariesBelow(root / "progs").size() >= 20;
            } catch (const fs::filesystem_error&) {
                return false;  // a file went while it was listed
            }
        })) << "the run ended before it could be stopped";
        const int status = running.stop(signal);
        // Ended by the signal, or with the status a shell gives for it.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal))
            << status;

        const std::vector<std::pair<std::string, std::string>> reports = reported(running.output());
        EXPECT_FALSE(reports.empty());
        EXPECT_LT(reports.size(), static_cast<std::size_t>(files));
        std::set<std::string> reportedOutputs;
        for (const auto& [input, output] : reports) {
            reportedOutputs.insert(output);
            EXPECT_EQ(root.read(output), expected) << output;
        }
        for (const auto& [name, data] : filesBelow(root / "progs")) {
            if (name.ends_with(".sim")) {
                EXPECT_TRUE(reportedOutputs.count("progs/" + name) != 0) << name;
            }
        }
        EXPECT_TRUE(temporariesBelow(root.path()).empty());
        EXPECT_EQ(running.errors(), "");
    }
}

// The system calls of a traced run, as they completed: a call that strace
// shows cut in two by another thread's is put together again. A close
// counts where it starts: the descriptor is free from then on, and another
// thread's open may take its number before the close returns.
std::vector<std::string> completedCalls(const std::string& trace) {
    std::vector<std::string> calls;
    std::map<std::string, std::string> unfinished;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string pid = line.substr(0, space);
        std::string call = line.substr(space + 1);
        while (call.starts_with(' ')) call.erase(0, 1);
        if (call.ends_with(" <unfinished ...>")) {
            unfinished[pid] = call.substr(0, call.size() - std::string(" <unfinished ...>").size());
            if (unfinished[pid].starts_with("close(")) calls.push_back(unfinished[pid]);
            continue;
        }
        if (call.starts_with("<... ")) {
            const auto resumed = call.find(" resumed>");
            if (resumed == std::string::npos || unfinished[pid].starts_with("close(")) continue;
            call = unfinished[pid] + call.substr(resumed + std::string(" resumed>").size());
        }
        calls.push_back(call);
    }
    return calls;
}

// The quoted names of a call, in order.
std::vector<std::string> quoted(const std::string& call) {
    std::vector<std::string> names;
    for (auto open = call.find('"'); open != std::string::npos; open = call.find('"', open + 1)) {
        const auto close = call.find('"', open + 1);
        if (close == std::string::npos) break;
        names.push_back(call.substr(open + 1, close - open - 1));
        open = close;
    }
    return names;
}

int resultOf(const std::string& call) {
    const auto equals = call.rfind(" = ");
    return equals == std::string::npos ? -1 : std::atoi(call.c_str() + equals + 3);
}

int firstNumberIn(const std::string& call) {
    const auto open = call.find('(');
    return open == std::string::npos ? -1 : std::atoi(call.c_str() + open + 1);
}

// Seen on the real file system: every output's data is on storage before
// it takes its name (by an fsync of its own, or by one syncfs after it was
// written and closed), and its folder is committed after that and before
// the report line names it. A few files are committed one by one, many
// together.
TEST(Archive, EachReportedOutputAndItsFolderAreOnStorageBeforeItsReportLine) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
    for (const int perFolder : {3, 12}) {
        SCOPED_TRACE(std::to_string(perFolder) + " files in each of two folders");
        TestDirectory root;
        for (const char* folder : {"progs/a", "progs/b"}) {
            fs::create_directories(root / folder);
            for (int file = 0; file < perFolder; ++file) {
                root.write(std::string(folder) + "/p" + std::to_string(file) + ".iso", program(file, 200));
            }
        }
        ChildRequest request;
        // (The leak check of a sanitizer build cannot run under a tracer.)
        request.arguments = {"env",
                             "ASAN_OPTIONS=detect_leaks=0",
                             "strace",
                             "-f",
                             "-qq",
                             "-s",
                             "300",
                             "-o",
                             root / "trace",
                             "-e",
                             "trace=openat,fsync,fdatasync,syncfs,close,rename,renameat,renameat2,linkat,write",
                             CC300_PROGRAM,
                             "-m",
                             "-r",
                             "-j4",
                             "progs"};
        request.directory = root.path();
        const ChildOutcome outcome = ChildProcess::run(request);
        ASSERT_EQ(outcome.status, 0) << outcome.errors;
        const std::size_t files = 2 * static_cast<std::size_t>(perFolder);
        ASSERT_EQ(reported(outcome.output).size(), files);

        std::map<int, std::string> openFiles;  // what each descriptor stands for
        std::set<std::string> closed;          // files written and closed, not yet known on storage
        std::set<std::string> onStorage;       // files whose data were committed
        std::set<std::string> writtenUnnamed;  // files without a name written, not yet known on storage
        std::map<std::string, std::size_t> renamedAt;
        int unnamedFiles = 0;
        std::map<std::string, std::size_t> folderCommittedAt;
        std::size_t reports = 0;
        const std::vector<std::string> calls = completedCalls(root.read("trace"));
        for (std::size_t at = 0; at < calls.size(); ++at) {
            const std::string& call = calls[at];
            const std::vector<std::string> names = quoted(call);
            if (call.starts_with("openat(") && resultOf(call) >= 0 && call.find("O_TMPFILE") != std::string::npos) {
                // A file without a name, in the folder named.
                openFiles[resultOf(call)] = "#" + std::to_string(++unnamedFiles);
            } else if (call.starts_with("openat(") && resultOf(call) >= 0 && !names.empty()) {
                openFiles[resultOf(call)] = names[0];
            } else if (call.starts_with("write(") && !call.starts_with("write(1, ") && !call.starts_with("write(2, ") &&
                       openFiles[firstNumberIn(call)].starts_with("#")) {
                writtenUnnamed.insert(openFiles[firstNumberIn(call)]);
                onStorage.erase(openFiles[firstNumberIn(call)]);
            } else if (call.starts_with("linkat(") && resultOf(call) == 0 && names.size() == 2) {
                const std::string& file = openFiles[std::atoi(names[0].c_str() + std::string("/proc/self/fd/").size())];
                EXPECT_TRUE(onStorage.count(file) != 0) << names[1] << " named before it was on storage";
                renamedAt[names[1]] = at;
            } else if (call.starts_with("close(")) {
                closed.insert(openFiles[firstNumberIn(call)]);
                openFiles.erase(firstNumberIn(call));
            } else if (call.starts_with("syncfs(") && resultOf(call) == 0) {
                onStorage.insert(closed.begin(), closed.end());
                onStorage.insert(writtenUnnamed.begin(), writtenUnnamed.end());
                writtenUnnamed.clear();
                folderCommittedAt[openFiles[firstNumberIn(call)]] = at;
            } else if ((call.starts_with("fsync(") || call.starts_with("fdatasync(")) && resultOf(call) == 0) {
                const std::string& name = openFiles[firstNumberIn(call)];
                onStorage.insert(name);
                folderCommittedAt[name] = at;
            } else if (call.starts_with("rename") && resultOf(call) == 0 && names.size() == 2) {
                EXPECT_TRUE(onStorage.count(names[0]) != 0) << names[0] << " renamed before it was on storage";
                renamedAt[names[1]] = at;
            } else if (call.starts_with("write(1, ") && !names.empty()) {
                for (const auto& [input, output] : reported(names[0].substr(0, names[0].size() - 2) + "\n")) {
                    ++reports;
                    ASSERT_TRUE(renamedAt.count(output) != 0) << output << " reported before it took its name";
                    const std::string folder = output.substr(0, output.rfind('/'));
                    EXPECT_TRUE(folderCommittedAt.count(folder) != 0 && folderCommittedAt[folder] > renamedAt[output] &&
                                folderCommittedAt[folder] < at)
                        << output << " reported before its folder was committed";
                }
            }
        }
        EXPECT_EQ(reports, files);
    }
}

// A disk that fills up in the middle of a run on several workers: the
// files that fit are converted and reported, the others fail for the
// full disk, and no output is left partial. Mounting the small disk (a
// tmpfs of its own) needs root.
TEST(Archive, AFullDiskInTheMiddleOfAParallelRunFailsOnlyTheFilesThatDoNotFit) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    TestDirectory root;
    fs::create_directories(root / "progs");
    fs::create_directories(root / "out");
    if (::mount("tmpfs", (root / "out").c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "this machine does not let root mount a tmpfs";
    }
    const std::string content = program(1, 1200);
    constexpr int files = 30;
    for (int file = 0; file < files; ++file) root.write("progs/p" + std::to_string(10 + file) + ".iso", content);
    std::string expected;
    {
        TestDirectory alone;
        alone.write("p.iso", content);
        convert(alone.path(), {"p.iso"});
        expected = alone.read("p.sim");
    }
    const ChildOutcome outcome = convert(root.path(), {"-w", "-j8", "--no-summary", "-o", "out", "progs"});
    const std::map<std::string, std::string> written = filesBelow(root / "out");
    const std::vector<std::string> temporaries = temporariesBelow(root / "out");
    ::umount((root / "out").c_str());

    EXPECT_EQ(outcome.status, 1);
    const auto reports = reported(outcome.output);
    EXPECT_FALSE(reports.empty());
    EXPECT_LT(reports.size(), static_cast<std::size_t>(files));
    std::set<std::string> reportedOutputs;
    for (const auto& [input, output] : reports) reportedOutputs.insert(output);
    for (const auto& [name, data] : written) {
        EXPECT_TRUE(reportedOutputs.count("out/" + name) != 0) << name << " left without a report";
        EXPECT_EQ(data, expected) << name;
    }
    EXPECT_EQ(written.size(), reports.size());
    std::istringstream failures(outcome.errors);
    std::size_t failed = 0;
    for (std::string line; std::getline(failures, line); ++failed) {
        EXPECT_TRUE(line.ends_with(": disk full")) << line;
    }
    EXPECT_EQ(failed + reports.size(), static_cast<std::size_t>(files));
    EXPECT_TRUE(temporaries.empty());
}
