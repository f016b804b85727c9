/*
 * Provides an input of 1.2 million blocks and the converter's complete output for it, the
 * yardstick for runs that a test interrupts. Constructing the object generates the input, then
 * takes a file lock and either reads the output from the cache or runs the converter once and
 * stores the result. A failed run leaves its reason in a member instead of throwing, so ready()
 * has to be asked before the output is relied on. A test then begins its own run with startIn()
 * and judges what was written with isWholeLinePrefix().
 */
#include "e2e/LongConversion.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "e2e/ChildProcess.h"
#include "e2e/ConverterOnTerminal.h"
#include "e2e/ScreenTexts.h"
#include "e2e/TestDirectory.h"

namespace {

constexpr int blockCount = 1200000;

// The full output is kept beside the tests, under a name that changes with
// the program, so that the tests of one run compute it once between them.
std::string cacheName() {
    struct stat program {};
    ::stat(CC300_PROGRAM, &program);
    // The time down to the nanosecond gives a rebuilt program of the same size a new name.
    return std::string(CC300_E2E_CACHE) + "/long-" + std::to_string(program.st_size) + "-" +
           std::to_string(program.st_mtim.tv_sec) + "-" + std::to_string(program.st_mtim.tv_nsec) + ".sim";
}

std::string readWhole(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Holds an exclusive lock on a file for as long as it lives.
class LockedFile {
public:
    // flock waits until any other holder is done. Closing on exec matters because a child that
    // inherited the descriptor would share the lock and could keep it alive.
    explicit LockedFile(const std::string& name) : handle_(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (handle_ >= 0) ::flock(handle_, LOCK_EX);
    }
    ~LockedFile() {
        // Closing the descriptor releases the lock; the file itself stays for the next user.
        if (handle_ >= 0) ::close(handle_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

private:
    int handle_;
};

}  // namespace

LongConversion::LongConversion() : input_(makeInput()) {
    const std::string cached = cacheName();
    // Taken before the look at the cache: a second process waits here, then finds the finished
    // file instead of converting again.
    const LockedFile lock(cached + ".lock");
    if (::access(cached.c_str(), F_OK) == 0) {
        fullOutput_ = readWhole(cached);
        return;
    }
    computeReference();
    if (referenceProblem_.empty() && !fullOutput_.empty()) {
        // Written under another name and then renamed, so that a run killed while writing leaves
        // no shortened file where the next one looks. The temporary stream is closed at the end of
        // its statement, before the rename.
        const std::string partial = cached + ".partial";
        std::ofstream(partial, std::ios::binary) << fullOutput_;
        ::rename(partial.c_str(), cached.c_str());
    }
}

void LongConversion::computeReference() {
    TestDirectory reference;
    reference.write(inputName, input_);
    ChildRequest request;
    request.arguments = {CC300_PROGRAM};
    request.directory = reference.path();
    request.input = keys;
    request.limit = std::chrono::milliseconds(100000);
    const ChildOutcome outcome = ChildProcess::run(request);
    if (!outcome.ended || outcome.status != 0)
        referenceProblem_ = "the reference run ended with status " + std::to_string(outcome.status) +
                            (outcome.ended ? "" : " (killed at its time limit)");
    fullOutput_ = reference.read(outputName);
}

testing::AssertionResult LongConversion::ready() const {
    if (!referenceProblem_.empty()) return testing::AssertionFailure() << referenceProblem_;
    if (fullOutput_.empty()) return testing::AssertionFailure() << "the reference run wrote nothing";
    return testing::AssertionSuccess();
}

testing::AssertionResult LongConversion::isWholeLinePrefix(const std::string& output) const {
    // Must come first, since std::mismatch reads as many bytes of the full output as `output` has.
    if (output.size() > fullOutput_.size())
        return testing::AssertionFailure() << output.size() << " bytes, more than the full " << fullOutput_.size();
    const auto firstDifference = std::mismatch(output.begin(), output.end(), fullOutput_.begin()).first;
    if (firstDifference != output.end())
        return testing::AssertionFailure()
               << "differs from the full output at byte " << (firstDifference - output.begin());
    // With one byte, size() - 2 below would wrap around and compare would throw.
    if (!output.empty() && output.size() < 2) return testing::AssertionFailure() << "a single byte";
    if (!output.empty() && output.compare(output.size() - 2, 2, "\r\n") != 0)
        return testing::AssertionFailure() << "ends inside a line, after " << output.size() << " bytes";
    return testing::AssertionSuccess() << output.size() << " of " << fullOutput_.size() << " bytes";
}

std::string LongConversion::makeInput() {
    // Blocks of several kinds, so that a prefix out of place or a block
    // translated twice would show: comments, feeds that are rewritten, and
    // the first Z that gets its G64.
    std::string input = "%\r\nDFS,P1001,LONG RUN,1\r\n";
    input.reserve(static_cast<std::size_t>(blockCount) * 16);
    for (int block = 1; block <= blockCount; ++block) {
        const std::string number = std::to_string(block % 100000);
        // Tested before the sevens, so block 350 becomes a message. Block 7 gives "N7 G1 F5000",
        // block 8 "N8 G1 X8 Z-2", and block 100001 is numbered 1 again.
        if (block % 50 == 0)
            input += "MSG STEP " + number + "\r\n";
        else if (block % 7 == 0)
            input += "N" + number + " G1 F5000\r\n";
        else
            input += "N" + number + " G1 X" + std::to_string(block % 97) + " Z-2\r\n";
    }
    return input + "N99999 M30\r\n";
}

testing::AssertionResult LongConversion::startIn(ConverterOnTerminal& converter,
                                                 std::chrono::milliseconds patience) const {
    converter.work().write(inputName, input_);
    if (testing::AssertionResult answered = converter.answer(inputName, "n"); !answered) return answered;
    return converter.see(
        "progress line with output written",
        [&converter](const ScreenCapture& screen) {
            // Progress alone is not enough: a break before the first write would leave nothing to
            // compare.
            return ScreenTexts::showsProgress(screen) && converter.work().sizeOf(outputName) > 0;
        },
        patience);
}
