#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "batch/CapturingLineWriter.h"
#include "batch/ConversionCounts.h"
#include "batch/ProgramDiff.h"
#include "translation/BlockRule.h"
#include "translation/LineWriter.h"

// What --diff and --verbose gather from one conversion, block by block:
// the dispatcher writes through `writer()`, and after each block the loop
// tells which rule handled it. The diff's text is handed to `emit` in
// pieces of about `emitSize` bytes, and the rest at `finish`.
class ConversionReview {
public:
    static constexpr std::size_t emitSize = std::size_t{64} * 1024;

    struct Labels {
        std::string input;
        std::string output;
    };

    // Without a diff style only the counts are kept.
    ConversionReview(LineWriter& output, std::optional<ProgramDiff::Style> diffStyle, const Labels& labels,
                     std::function<void(std::string_view)> emit);
    // The diff writes into a member: the object stays where it was made.
    ConversionReview(const ConversionReview&) = delete;
    ConversionReview& operator=(const ConversionReview&) = delete;

    LineWriter& writer() { return capture_; }
    void startBlock() { capture_.startBlock(); }
    void endBlock(std::string_view block, BlockRule rule);
    // Hands out the rest of the diff; also after a failure, for the blocks
    // converted before it.
    void finish();

    const ConversionCounts& counts() const { return counts_; }

private:
    CapturingLineWriter capture_;
    ConversionCounts counts_;
    std::string diffText_;
    std::optional<ProgramDiff> diff_;
    std::function<void(std::string_view)> emit_;
};
