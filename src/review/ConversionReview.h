#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/BlockRule.h"
#include "core/LineWriter.h"
#include "review/CapturingLineWriter.h"
#include "review/ConversionCounts.h"
#include "review/ProgramDiff.h"

// What --diff and --verbose gather from one conversion, block by block:
// the dispatcher writes through `writer()`, and after each block the loop
// tells which rule handled it. The diff's text is handed to `emit` in
// pieces of about `emitSize` bytes, and the rest at `finish`.
//
// The bytes from a byte 26 on are no part of the program, but they are
// lines of the input as an editor shows it: the diff shows them removed,
// so that patch applied to the input's lines gives the output's lines. An
// input whose last line has no line end (a byte 26 alone after the last
// line end, a last block without one) has that line marked so in the diff.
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

    bool showsDiff() const { return diff_.has_value(); }
    LineWriter& writer() { return capture_; }
    void startBlock() { capture_.startBlock(); }
    // `lineRunsOn` when the data ended inside the block's line, not after
    // its line end: the bytes after a byte 26 there still belong to it.
    void endBlock(std::string_view block, BlockRule rule, bool lineRunsOn = false);

    // A block converted elsewhere, whose lines went to the output there:
    // the same as startBlock, its lines through writer() and endBlock, for
    // a block whose line ended, without copying the lines. Blocks that came
    // out as exactly themselves, one line each, may go in together, each
    // with the rule that took it.
    void addConverted(std::string_view block, BlockRule rule, std::span<const std::string_view> lines);
    void addUnchanged(std::span<const std::string_view> blocks, std::span<const BlockRule> rules);

    // The input's bytes from the byte 26 that ended its data on, given in
    // pieces after the last block. They are split into lines at CR (CR LF
    // counts as one end, as in the blocks) and each is shown removed; the
    // first one ends the last block's line when that line ran on.
    void addUnread(std::string_view bytes);

    // Hands out the rest of the diff; also after a failure, for the blocks
    // converted before it.
    void finish();

    const ConversionCounts& counts() const { return counts_; }

private:
    // `lineEnded` false: the input's last line, which has no line end.
    void addToDiff(std::string_view block, std::span<const std::string_view> lines, bool lineEnded = true);
    // Hands out the diff's text once it has reached emitSize.
    void emitWhenFull();
    void showPending(bool lineEnded = true);
    void endUnreadLine(bool lineEnded = true);

    CapturingLineWriter capture_;
    ConversionCounts counts_;
    std::string diffText_;
    std::optional<ProgramDiff> diff_;
    std::function<void(std::string_view)> emit_;

    // The last block and its lines, held back when its line ran on, until
    // the rest of that line is known.
    bool pending_ = false;
    std::string pendingBlock_;
    std::vector<std::string> pendingLines_;
    std::vector<std::string_view> pendingViews_;

    std::string unreadLine_;       // the unread line being collected
    bool unreadLineOpen_ = false;  // a byte of it has come since the last line end
    bool skippingLineFeeds_ = false;
};
