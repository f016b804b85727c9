#include <gtest/gtest.h>

#include <string>

#include "e2e/ChildProcess.h"
#include "e2e/TestDirectory.h"

namespace {

// Batch mode stopped by a signal while it waits for its input (a named
// pipe whose writer has sent half a program): it ends at once by that
// signal, which the shell reports, and leaves neither a new output nor a
// temporary file; the old output stays as it was.
TEST(BatchSignals, ASignalMidFileLeavesNoPartialOutput) {
    const struct {
        const char* signal;
        int status;
        const char* shellReport;  // the shell's word for a job that the signal ended
    } cases[] = {{"TERM", 143, "Terminated\n"},
                 {"HUP", 129, "Hangup\n"}};  // a shell starts a job behind "&" with SIGINT ignored
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        TestDirectory directory;
        directory.write("part.sim", "OLD PROGRAM\r\n");
        const std::string script = std::string("mkfifo part.iso\n") + "\"$0\" -m part.iso & pid=$!\n" +
                                   "exec 3>part.iso\n" + "printf 'N1 G0\\r\\nN2 G1 X' >&3\n" + "sleep 0.3\n" +
                                   "kill -" + c.signal + " $pid\n" + "wait $pid\n" + "echo $?\n" + "exec 3>&-\n" +
                                   "ls -A\n";
        ChildRequest request;
        request.arguments = {"sh", "-c", script, CC300_PROGRAM};
        request.directory = directory.path();
        request.limit = std::chrono::milliseconds(10000);
        const ChildOutcome outcome = ChildProcess::run(request);
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.output, std::to_string(c.status) + "\npart.iso\npart.sim\n");
        // The shell may or may not report the job's end; the program says nothing.
        EXPECT_TRUE(outcome.errors.empty() || outcome.errors == c.shellReport) << outcome.errors;
        EXPECT_EQ(directory.read("part.sim"), "OLD PROGRAM\r\n");
    }
}

}  // namespace
