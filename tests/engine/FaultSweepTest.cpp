// One fault at every place a conversion touches the disk: for each kind of
// call, the first, then the second, ... call of that kind fails, in both
// front ends, until a run makes fewer such calls. Whatever fails, the input
// is unchanged, no temporary file is left, the old output is intact (batch
// mode) or holds whole lines of the program only (the dialogue), and the
// failure is reported as the failure it is.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/BatchConversion.h"
#include "support/ConsoleFakes.h"
#include "support/ConvertedAsBatchRun.h"
#include "support/FaultyFileSystem.h"
#include "support/WholeProgram.h"

namespace {

using Call = FaultyFileSystem::Call;

const std::string oldOutput = "N1 an older program\r\n";

struct Swept {
    const char* name;
    Call call;
};

void PrintTo(const Swept& swept, std::ostream* out) {
    *out << swept.name;
}

// A program with a header and blocks that are copied, rewritten and
// dropped, of about `size` bytes.
std::string programOf(std::size_t size) {
    std::string program = "%\r\nDFS,P1001,SHAFT,\r\n";
    for (int number = 1; program.size() < size; ++number) {
        const std::string n = "N" + std::to_string(number);
        switch (number % 4) {
            case 0: program += n + " G0 X" + std::to_string(number % 50) + " Z2 F5000\r\n"; break;
            case 1: program += n + " G1 Z-" + std::to_string(number % 30) + "\r\n"; break;
            case 2: program += ";\r\n"; break;
            default: program += n + " M300 M05\r\n"; break;
        }
    }
    return program + "M30\r\n";
}

// Whole lines of the full output, from its start.
bool wholeLinesOf(const std::string& output, const std::string& full) {
    if (output.empty()) return true;
    return output.size() >= 2 && output.compare(output.size() - 2, 2, "\r\n") == 0 &&
           full.compare(0, output.size(), output) == 0;
}

struct RunResult {
    bool converted = false;
    bool faultCame = false;
    std::string message;  // batch mode's words, or row 15 of the screen
    int status = 0;
    std::string input;
    std::string output;
    bool outputExists = false;
    std::set<std::string> names;
};

RunResult dialogue(const std::string& input, Call call, int number) {
    BasicWholeProgram<FaultyFileSystem> program;
    program.disk.addFile("part.iso", input);
    program.disk.addFile("part.sim", oldOutput);
    program.disk.failCall(call, number);
    program.keyboard.type("part.iso\nn\n");
    RunResult run;
    run.status = program.run.execute();
    run.converted = run.status == 0;
    run.faultCame = program.disk.failed();
    run.message = program.row(15, 20, 36);
    run.input = program.disk.content("part.iso");
    run.output = program.disk.content("part.sim");
    run.outputExists = program.disk.exists("part.sim");
    run.names = program.disk.names();
    EXPECT_EQ(program.disk.openHandles(), 0);
    return run;
}

// What batch mode finds where its output goes: an old output to replace,
// or no file, on a disk that makes files without a name or one that does
// not.
enum class Output { Old, New, NewWithoutUnnamedFiles };

RunResult batch(const std::string& input, Output output, Call call, int number) {
    FaultyFileSystem disk;
    disk.addFile("part.iso", input);
    if (output == Output::Old) disk.addFile("part.sim", oldOutput);
    if (output == Output::NewWithoutUnnamedFiles) disk.refuseUnnamedFiles();
    disk.failCall(call, number);
    FakeBreakFlag breaks;
    BatchConversion conversion(disk, ProgramKind::Main, breaks);
    const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, "part.iso", "part.sim");
    RunResult run;
    run.converted = outcome.converted();
    run.faultCame = disk.failed();
    run.message = outcome.words;
    run.input = disk.content("part.iso");
    run.output = disk.content("part.sim");
    run.outputExists = disk.exists("part.sim");
    run.names = disk.names();
    EXPECT_EQ(disk.openHandles(), 0);
    return run;
}

// How often the sweep goes on after the last run that the fault reached;
// far more than any kind of call is ever made.
constexpr int sweepLimit = 5000;

class AFaultAtEveryCall : public testing::TestWithParam<Swept> {};

}  // namespace

TEST_P(AFaultAtEveryCall, LeavesTheInputAndWholeLinesAndReportsItsCauseInTheDialogue) {
    const std::string input = programOf(1500);
    const std::string full = dialogue(input, GetParam().call, 0).output;
    ASSERT_FALSE(full.empty());
    for (int number = 1; number < sweepLimit; ++number) {
        SCOPED_TRACE("call " + std::to_string(number));
        const RunResult run = dialogue(input, GetParam().call, number);
        if (!run.faultCame) break;
        EXPECT_EQ(run.input, input);
        EXPECT_EQ(run.names, (std::set<std::string>{"part.iso", "part.sim"}));
        if (run.converted) {
            // A fault the conversion could do without: the whole program.
            EXPECT_TRUE(run.output == full) << run.output.size();
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.message, " Unknown error...");
        EXPECT_TRUE(run.output == oldOutput || wholeLinesOf(run.output, full)) << run.output.size();
    }
}

TEST_P(AFaultAtEveryCall, LeavesTheInputAndTheOldOutputAndReportsItsCauseInBatchMode) {
    const std::string input = programOf(3 * BatchConversion::blockSize);
    for (const Output output : {Output::Old, Output::New, Output::NewWithoutUnnamedFiles}) {
        SCOPED_TRACE("output " + std::to_string(static_cast<int>(output)));
        const std::string full = batch(input, output, GetParam().call, 0).output;
        ASSERT_GT(full.size(), BatchConversion::blockSize);
        const bool old = output == Output::Old;
        for (int number = 1; number < sweepLimit; ++number) {
            SCOPED_TRACE("call " + std::to_string(number));
            const RunResult run = batch(input, output, GetParam().call, number);
            if (!run.faultCame) break;
            EXPECT_EQ(run.input, input);
            if (run.converted) {
                EXPECT_TRUE(run.output == full) << run.output.size();
                EXPECT_EQ(run.names, (std::set<std::string>{"part.iso", "part.sim"}));
                continue;
            }
            // Only a directory that cannot be committed after the rename
            // leaves the new program in place, not known to be on storage,
            // and says so.
            const bool renamed = GetParam().call == Call::Commit && run.output == full;
            EXPECT_TRUE(old ? run.output == oldOutput || renamed : !run.outputExists || renamed) << run.output.size();
            const std::set<std::string> left =
                old || renamed ? std::set<std::string>{"part.iso", "part.sim"} : std::set<std::string>{"part.iso"};
            EXPECT_EQ(run.names, left);
            std::string cause(FaultyFileSystem::fault.words);
            if (GetParam().call == Call::Status) {
                // A status that cannot be had has no words of its own: the
                // input cannot be shown to be the file it was, or an old
                // output looks like none, and its name, found taken when the
                // new one is to take it, fails the file as if another
                // conversion had taken it.
                const bool outputLooked = old && run.message.find(FileSystem::inUse.words) != std::string::npos;
                cause = outputLooked ? std::string(FileSystem::inUse.words) : "the input changed while it was read";
            }
            EXPECT_NE(run.message.find(cause), std::string::npos) << run.message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FaultSweep, AFaultAtEveryCall,
                         testing::Values(Swept{"Open", Call::Open}, Swept{"Read", Call::Read},
                                         Swept{"Write", Call::Write}, Swept{"Commit", Call::Commit},
                                         Swept{"Rename", Call::Rename}, Swept{"Status", Call::Status},
                                         Swept{"Remove", Call::Remove}),
                         [](const testing::TestParamInfo<Swept>& swept) { return std::string(swept.param.name); });
