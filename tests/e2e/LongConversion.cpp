#include "e2e/LongConversion.h"

#include <algorithm>

#include "e2e/ChildProcess.h"
#include "e2e/TestDirectory.h"

namespace {

constexpr int blockCount = 1200000;

}  // namespace

LongConversion::LongConversion() : input_(makeInput()) {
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
    if (output.size() > fullOutput_.size())
        return testing::AssertionFailure() << output.size() << " bytes, more than the full " << fullOutput_.size();
    const auto firstDifference = std::mismatch(output.begin(), output.end(), fullOutput_.begin()).first;
    if (firstDifference != output.end())
        return testing::AssertionFailure()
               << "differs from the full output at byte " << (firstDifference - output.begin());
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
        if (block % 50 == 0)
            input += "MSG STEP " + number + "\r\n";
        else if (block % 7 == 0)
            input += "N" + number + " G1 F5000\r\n";
        else
            input += "N" + number + " G1 X" + std::to_string(block % 97) + " Z-2\r\n";
    }
    return input + "N99999 M30\r\n";
}
