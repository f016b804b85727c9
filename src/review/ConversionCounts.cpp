/*
 * Tallies each converted block under its rule, together with the lines it became, and words the
 * totals as one summary line.
 */
#include "review/ConversionCounts.h"

namespace {

std::string counted(std::uint64_t count, const char* what) {
    return std::to_string(count) + " " + what;
}

// A count of things: "1 header", "2 headers", and then `after`.
std::string counted(std::uint64_t count, const char* one, const char* after) {
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s") + after;
}

}  // namespace

// The rule is used directly as an index into byRule_, which ends at BlockRule::Copied, so that
// must stay the last rule in the enum.
void ConversionCounts::record(BlockRule rule, std::size_t linesWritten) {
    ++blocks_;
    ++byRule_[static_cast<std::size_t>(rule)];
    linesWritten_ += linesWritten;
}

std::uint64_t ConversionCounts::rewritten() const {
    // Each record call raises blocks_ and exactly one rule's count, so this cannot fall below
    // zero: 12 blocks, 7 copied and 1 dropped leave 4.
    return blocks_ - of(BlockRule::Copied) - of(BlockRule::Dropped);
}

std::string ConversionCounts::summary() const {
    return counted(blocks_, blocks_ == 1 ? "block read: " : "blocks read: ") +
           counted(of(BlockRule::Copied), "copied, ") + counted(rewritten(), "rewritten (") +
           counted(of(BlockRule::Header), "header", ", ") + counted(of(BlockRule::Message), "message", ", ") +
           counted(of(BlockRule::Feed), "feed", ", ") + counted(of(BlockRule::G64), "G64, ") +
           counted(of(BlockRule::ProgramEnd), "program end", "), ") + counted(of(BlockRule::Dropped), "dropped; ") +
           counted(linesWritten_, linesWritten_ == 1 ? "line written" : "lines written");
}
