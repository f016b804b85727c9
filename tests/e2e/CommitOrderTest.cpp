// The output reaches storage before the program says it is there, seen in
// the system calls of the real program: the file's last write, its fsync,
// (in batch mode) the rename over the output, the fsync of its directory,
// and only then the report line or the final message.
#include <gtest/gtest.h>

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
    std::string writtenFile;             // what the output's writes go to
    bool renames;
};

void PrintTo(const TracedRun& run, std::ostream* out) {
    *out << run.name;
}

std::vector<std::string> linesOf(const std::string& fileName) {
    std::ifstream file(fileName);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The position of the first or last traced call that begins with `call`
// and holds `marker`; -1 when there is none.
long find(const std::vector<std::string>& calls, const std::string& call, const std::string& marker, bool last) {
    long found = -1;
    for (std::size_t at = 0; at < calls.size(); ++at) {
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
    work.write("part.sim", "an older program\r\n");
    const std::string trace = work / "calls.trace";

    ChildRequest request;
    // -y names the file behind every descriptor; long strings keep the
    // screen's final message whole.
    request.arguments = {"strace",     "-y",  "-s", "100000",
                         "-o",         trace, "-e", "trace=write,fsync,fdatasync,rename,renameat,renameat2",
                         CC300_PROGRAM};
    request.arguments.insert(request.arguments.end(), run.arguments.begin(), run.arguments.end());
    request.directory = work.path();
    request.input = run.keys;
    const ChildOutcome outcome = ChildProcess::run(request);
    const std::vector<std::string> calls = linesOf(trace);
    if (calls.empty()) GTEST_SKIP() << "strace could not trace the program here: " << outcome.errors;
    ASSERT_EQ(work.read("part.sim"), ConverterOnTerminal::fixture("flange.main.sim"));

    const long lastWrite = find(calls, "write(", run.writtenFile, true);
    const long fileCommit = find(calls, "fsync(", run.writtenFile, true);
    const long rename = run.renames ? find(calls, "rename", "part.sim", false) : fileCommit;
    const long directoryCommit = find(calls, "fsync(", "<" + work.path() + ">", false);
    const long report = find(calls, "write(1<", "part.sim", false);
    ASSERT_GE(lastWrite, 0);
    EXPECT_LT(lastWrite, fileCommit);
    EXPECT_LE(fileCommit, rename);
    EXPECT_LT(rename, directoryCommit);
    EXPECT_LT(directoryCommit, report);
}

INSTANTIATE_TEST_SUITE_P(CommitOrder, ACompletedConversion,
                         testing::Values(TracedRun{"BatchMode", {"--main", "part.iso"}, "", "/.cc300to850-", true},
                                         TracedRun{"Dialogue", {}, "part.iso\nn\n", "/part.sim>", false}),
                         [](const testing::TestParamInfo<TracedRun>& traced) {
                             return std::string(traced.param.name);
                         });
