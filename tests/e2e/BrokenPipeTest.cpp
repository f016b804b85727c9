// Batch mode in a pipeline whose reader leaves early (`| head -1`): the
// program ends quietly by SIGPIPE, as any tool there does, leaves no
// temporary file, and every output it made is whole.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/TestDirectory.h"

namespace {

std::vector<std::string> entriesOf(const TestDirectory& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.path().c_str());
    if (listing == nullptr) return names;
    for (const dirent* entry = ::readdir(listing); entry != nullptr; entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Many files whose report lines are long: together far more than a pipe holds.
void writeManyFiles(const TestDirectory& directory) {
    for (int i = 0; i < 200; ++i) {
        directory.write("f" + std::to_string(1000 + i) + std::string(200, 'x') + ".iso", "N1 G0\r\nN2 Z5\r\n");
    }
}

// A program whose changes, a few lines apart, fill one hunk after another.
void writeLongChangingProgram(const TestDirectory& directory) {
    std::string program;
    for (int i = 0; i < 40000; ++i) program += i % 8 == 0 ? "%\r\n" : "N" + std::to_string(i) + " G0\r\n";
    directory.write("long.iso", program);
    directory.write("short.iso", "N1 G0\r\nN2 Z5\r\n");
}

struct PipelineCase {
    const char* name;
    void (*prepare)(const TestDirectory&);
    const char* command;   // run by bash with the program as $0 and pipefail set
    const char* reported;  // what is reported on standard error, if anything
    int status;            // the pipeline's status
};

void PrintTo(const PipelineCase& value, std::ostream* out) {
    *out << value.name;
}

class AReaderThatLeaves : public testing::TestWithParam<PipelineCase> {};

}  // namespace

TEST_P(AReaderThatLeaves, EndsTheProgramQuietlyBySigpipe) {
    const PipelineCase& c = GetParam();
    TestDirectory directory;
    c.prepare(directory);
    const std::vector<std::string> before = entriesOf(directory);
    ChildRequest request;
    request.arguments = {"bash", "-c", std::string("set -o pipefail; ") + c.command + " | head -1 >/dev/null; echo $?",
                         CC300_PROGRAM};
    request.directory = directory.path();
    const ChildOutcome outcome = ChildProcess::run(request);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.output, std::to_string(c.status) + "\n");
    EXPECT_EQ(outcome.errors, c.reported);
    for (const std::string& name : entriesOf(directory)) {
        EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary file is left: " << name;
        if (name.ends_with(".sim")) {
            // Each output made is the whole conversion of its input.
            EXPECT_EQ(name.find("long"), std::string::npos) << "the interrupted file has an output";
            EXPECT_EQ(directory.read(name), "N1 G0\r\nN2 G64Z5\r\n") << name;
        }
    }
    for (const std::string& name : before) EXPECT_TRUE(directory.has(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Pipelines, AReaderThatLeaves,
    testing::Values(PipelineCase{"ReportLines", writeManyFiles, "\"$0\" -m -w *.iso", "", 141},
                    PipelineCase{"Diff", writeLongChangingProgram, "\"$0\" -m --diff long.iso short.iso", "", 141},
                    // Started with SIGPIPE ignored, the program is told of the
                    // failed write instead, and says so, as any tool does.
                    PipelineCase{
                        "SignalIgnored", writeManyFiles, "trap '' PIPE; \"$0\" -m -w *.iso",
                        "cc300to850: write error: broken pipe\ncc300to850: 200 converted, 0 failed, 0 warnings\n", 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Started with SIGPIPE blocked, as a parent may leave it, the program ends
// by the signal all the same: it lets it through before it raises it.
TEST(ABlockedSigpipe, EndsTheProgramAllTheSameWhenItsReaderLeaves) {
    TestDirectory directory;
    writeManyFiles(directory);
    std::vector<std::string> names = entriesOf(directory);
    std::sort(names.begin(), names.end());
    ChildRequest request;
    request.arguments = {CC300_PROGRAM, "-m", "-w"};
    request.arguments.insert(request.arguments.end(), names.begin(), names.end());
    request.directory = directory.path();
    request.sigpipeBlocked = true;
    request.closeOutputAfter = "\n";
    const ChildOutcome outcome = ChildProcess::run(request);
    ASSERT_TRUE(outcome.ended);
    EXPECT_TRUE(outcome.signalled) << "exited with " << outcome.status;
    EXPECT_EQ(outcome.status, 128 + SIGPIPE);
    EXPECT_EQ(outcome.errors, "");
}
