// The output reaches storage before the program says it is there, seen in
// the system calls of the real program: the file's last write, its fsync
// (or, for many files, the commit of the whole file system), (in batch
// mode) the rename over the output or the link that names a new output
// written without a name, the fsync of its directory, and only then the
// report line or the final message. And a replaced output's temporary file
// is made open to its owner alone, and has the old file's owner, extended
// attributes and permission bits before its first byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/ConverterOnTerminal.h"
#include "e2e/TestDirectory.h"

namespace {

struct TracedRun {
    const char* name;
    std::vector<std::string> arguments;  // after the program
    std::string keys;                    // the operator's replies, for the dialogue
    std::string writtenFile;             // what the output's writes go to; empty: the file linked to its name
    std::string fileCommit;              // the call that commits its data
    std::string naming;                  // the call that gives it its name; empty: written under it
    bool outputExists = true;
    int otherPrograms = 0;  // converted in the same call
};

void PrintTo(const TracedRun& run, std::ostream* out) {
    *out << run.name;
}

std::vector<std::string> linesOf(const std::string& fileName) {
    std::ifstream file(fileName);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        // Each thread's calls begin with its number.
        const std::size_t call = line.find_first_not_of("0123456789 ");
        lines.push_back(line.substr(call == std::string::npos || !std::isdigit(line[0]) ? 0 : call));
    }
    return lines;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The position of the first or last traced call before `end` that begins
// with `call` and holds `marker`; -1 when there is none.
long find(const std::vector<std::string>& calls, const std::string& call, const std::string& marker, bool last,
          long end = -1) {
    long found = -1;
    const std::size_t until = end < 0 ? calls.size() : static_cast<std::size_t>(end);
    for (std::size_t at = 0; at < until; ++at) {
        if (!startsWith(calls[at], call) || calls[at].find(marker) == std::string::npos) continue;
        found = static_cast<long>(at);
        if (!last) break;
    }
    return found;
}

class ACompletedConversion : public testing::TestWithParam<TracedRun> {};

}  // namespace

TEST_P(ACompletedConversion, IsOnStorageWithItsDirectoryEntryBeforeItIsReported) {
    const TracedRun& run = GetParam();
    TestDirectory work;
    work.write("part.iso", ConverterOnTerminal::fixture("flange.iso"));
    if (run.outputExists) work.write("part.sim", "an older program\r\n");
    for (int other = 1; other <= run.otherPrograms; ++other) {
        work.write("other" + std::to_string(other) + ".iso", ConverterOnTerminal::fixture("flange.iso"));
    }
    const std::string trace = work / "calls.trace";

    ChildRequest request;
    // -y names the file behind every descriptor; long strings keep the
    // screen's final message whole.
    request.arguments = {"strace",     "-f",     "-y",
                         "-s",         "100000", "-o",
                         trace,        "-e",     "trace=write,fsync,fdatasync,syncfs,rename,renameat,renameat2,linkat",
                         CC300_PROGRAM};
    request.arguments.insert(request.arguments.end(), run.arguments.begin(), run.arguments.end());
    request.directory = work.path();
    request.input = run.keys;
    const ChildOutcome outcome = ChildProcess::run(request);
    const std::vector<std::string> calls = linesOf(trace);
    if (calls.empty()) GTEST_SKIP() << "strace could not trace the program here: " << outcome.errors;
    ASSERT_EQ(work.read("part.sim"), ConverterOnTerminal::fixture("flange.main.sim"));

    const long naming = run.naming.empty() ? -1 : find(calls, run.naming, "\"part.sim\"", false);
    std::string written = run.writtenFile;
    if (written.empty()) {
        // A file without a name is linked from its descriptor's name.
        ASSERT_GE(naming, 0);
        const std::string& link = calls[static_cast<std::size_t>(naming)];
        const std::size_t at = link.find("/proc/self/fd/") + std::string("/proc/self/fd/").size();
        written = "(" + link.substr(at, link.find('"', at) - at) + "<";
        ASSERT_NE(calls[static_cast<std::size_t>(find(calls, "write" + written, "", true, naming))].find("(deleted)"),
                  std::string::npos);
    }
    const long lastWrite = find(calls, "write(", written, true, naming);
    const long fileCommit =
        find(calls, run.fileCommit, run.fileCommit == "fsync(" ? written : std::string(), true, naming);
    const long named = naming >= 0 ? naming : fileCommit;
    const long directoryCommit = find(calls, "fsync(", "<" + work.path() + ">", false);
    const long report = find(calls, "write(1<", "part.sim", false);
    ASSERT_GE(lastWrite, 0);
    EXPECT_LT(lastWrite, fileCommit);
    EXPECT_LE(fileCommit, named);
    EXPECT_LT(named, directoryCommit);
    EXPECT_LT(directoryCommit, report);
}

TEST(AReplacedOutput, IsMadePrivateAndTakesWhatTheUserSetBeforeItsFirstByte) {
    TestDirectory work;
    work.write("part.iso", ConverterOnTerminal::fixture("flange.iso"));
    work.write("part.sim", "an older program\r\n");
    const std::string output = work / "part.sim";
    ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
    const std::string note = "lathe 3";
    const bool noted = ::setxattr(output.c_str(), "user.cc300.note", note.data(), note.size(), 0) == 0;
    const std::string trace = work / "calls.trace";

    ChildRequest request;
    request.arguments = {
        "strace",      "-f",     "-y",      "-o", trace, "-e", "trace=openat,fchown,fsetxattr,fchmod,write",
        CC300_PROGRAM, "--main", "part.iso"};
    request.directory = work.path();
    const ChildOutcome outcome = ChildProcess::run(request);
    const std::vector<std::string> calls = linesOf(trace);
    if (calls.empty()) GTEST_SKIP() << "strace could not trace the program here: " << outcome.errors;
    ASSERT_EQ(work.read("part.sim"), ConverterOnTerminal::fixture("flange.main.sim"));

    // Made without a name, open to its owner alone; the calls after it
    // name it by its descriptor.
    const long made = find(calls, "openat(", "O_TMPFILE", false);
    ASSERT_GE(made, 0);
    const std::string& making = calls[static_cast<std::size_t>(made)];
    EXPECT_NE(making.find("O_TMPFILE, 0600)"), std::string::npos) << making;
    const std::size_t result = making.rfind("= ");
    ASSERT_NE(result, std::string::npos);
    // The descriptor with the file it stands for: another file may have
    // had the same number before.
    const std::string temporary = making.substr(result + 2);
    auto onTemporary = [&](const std::string& call) { return find(calls, call + temporary, "", false); };
    const long owner = onTemporary("fchown(");
    const long attributes = onTemporary("fsetxattr(");
    const long permissions = onTemporary("fchmod(");
    const long firstWrite = onTemporary("write(");
    ASSERT_GE(firstWrite, 0);
    EXPECT_LT(made, owner);
    // The permission bits last, since a change of owner clears the
    // set-group-ID bit.
    if (noted) {
        EXPECT_LT(owner, attributes);
        EXPECT_LT(attributes, permissions);
    }
    EXPECT_LT(owner, permissions);
    EXPECT_LT(permissions, firstWrite);
}

INSTANTIATE_TEST_SUITE_P(
    CommitOrder, ACompletedConversion,
    testing::Values(TracedRun{"BatchMode", {"--main", "part.iso"}, "", ">(deleted)", "fsync(", "rename"},
                    TracedRun{"BatchModeOnANewOutput", {"--main", "part.iso"}, "", "", "fsync(", "linkat", false},
                    TracedRun{"BatchModeOnManyNewOutputs",
                              {"--main",      "-j",          "4",           "part.iso",    "other1.iso",
                               "other2.iso",  "other3.iso",  "other4.iso",  "other5.iso",  "other6.iso",
                               "other7.iso",  "other8.iso",  "other9.iso",  "other10.iso", "other11.iso",
                               "other12.iso", "other13.iso", "other14.iso", "other15.iso", "other16.iso"},
                              "",
                              "",
                              "syncfs(",
                              "linkat",
                              false,
                              16},
                    TracedRun{"Dialogue", {}, "part.iso\nn\n", "/part.sim>", "fsync(", ""}),
    [](const testing::TestParamInfo<TracedRun>& traced) { return std::string(traced.param.name); });
