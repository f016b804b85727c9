#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/BlockObserver.h"
#include "review/ConversionCounts.h"
#include "review/DiffSink.h"
#include "review/ProgramDiff.h"

// What --diff and --verbose gather from one conversion, as an observer of
// it: each block, the rule that took it and the lines it became. The
// diff's text goes to its sink hunk by hunk (a long hunk in pieces), and
// the last hunk once the conversion has ended.
//
// The bytes from a byte 26 on are no part of the program, but they are
// lines of the input as an editor shows it: the diff shows them removed,
// so that patch applied to the input's lines gives the output's lines. An
// input whose last line has no line end (a byte 26 alone after the last
// line end, a last block without one) has that line marked so in the diff.
class ConversionReview final : public BlockObserver {
public:
    struct Labels {
        std::string input;
        std::string output;
    };

    // Without a diff style (or a sink for it) only the counts are kept.
    ConversionReview(std::optional<ProgramDiff::Style> diffStyle, const Labels& labels, DiffSink* diffSink);
    ConversionReview(const ConversionReview&) = delete;
    ConversionReview& operator=(const ConversionReview&) = delete;

    bool showsDiff() const { return diff_.has_value(); }

    // The diff needs each block's lines and the input's bytes from the
    // byte 26 that ended its data on; the counts need neither.
    Needs needs() const override { return {.lines = showsDiff(), .unreadBytes = showsDiff()}; }
    // A block whose data ended inside its line is held back until the
    // bytes after the byte 26 there, which still belong to it, are known.
    void blockConverted(const BlockEvent& event) override;
    // The input's bytes from the byte 26 that ended its data on, given in
    // pieces after the last block. They are split into lines at CR (CR LF
    // counts as one end, as in the blocks) and each is shown removed; the
    // first one ends the last block's line when that line ran on.
    void unreadBytes(std::string_view bytes) override;
    // Writes the rest of the diff; also after a failure, for the blocks
    // converted before it (a break ends the conversion without it).
    void conversionEnded() override;

    const ConversionCounts& counts() const { return counts_; }

private:
    // `lineEnded` false: the input's last line, which has no line end.
    void addToDiff(std::string_view block, std::span<const std::string_view> lines, bool lineEnded = true);
    void showPending(bool lineEnded = true);
    void endUnreadLine(bool lineEnded = true);

    ConversionCounts counts_;
    std::optional<ProgramDiff> diff_;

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
