/*
 * Counts every converted block and, when a diff is wanted, feeds the blocks to it in input order.
 * A block whose line ran on is held until unreadBytes brings the rest of that line, or until the
 * next block or the end of the conversion. conversionEnded must come last, as it flushes what is
 * held and finishes the diff.
 */
#include "review/ConversionReview.h"

ConversionReview::ConversionReview(std::optional<ProgramDiff::Style> diffStyle, const Labels& labels,
                                   DiffSink* diffSink) {
    if (diffStyle && diffSink != nullptr) diff_.emplace(labels.input, labels.output, *diffStyle, *diffSink);
}

void ConversionReview::blockConverted(const BlockEvent& event) {
    counts_.record(event.rule, event.lineCount);
    if (!diff_) return;
    showPending();
    if (!event.endedInsideLine) {
        addToDiff(event.block, event.lines);
        return;
    }
    // The block and its lines are copied because they are needed after this call returns.
    pendingBlock_.assign(event.block);
    pendingLines_.assign(event.lines.begin(), event.lines.end());
    pending_ = true;
}

void ConversionReview::unreadBytes(std::string_view bytes) {
    if (!diff_) return;
    for (const char byte : bytes) {
        // The flag outlives the call, so a CR LF split between two pieces still counts as one line
        // end.
        if (skippingLineFeeds_ && byte == '\n') continue;
        skippingLineFeeds_ = false;
        if (byte == '\r') {
            endUnreadLine();
            skippingLineFeeds_ = true;
            continue;
        }
        unreadLine_ += byte;
        unreadLineOpen_ = true;
    }
}

void ConversionReview::endUnreadLine(bool lineEnded) {
    if (pending_) {
        // With "N30" held and a byte 26 and "X" unread, the diff gets all five bytes as one line,
        // with the lines N30 became.
        pendingBlock_ += unreadLine_;
        showPending(lineEnded);
    } else {
        showPending();
        addToDiff(unreadLine_, {}, lineEnded);
    }
    unreadLine_.clear();
    unreadLineOpen_ = false;
}

void ConversionReview::conversionEnded() {
    if (!diff_) return;
    // What is still open at the end is the input's last line, and no line
    // end follows it.
    if (unreadLineOpen_) {
        endUnreadLine(false);
    } else {
        showPending(false);
    }
    diff_->finish();
}

void ConversionReview::showPending(bool lineEnded) {
    if (!pending_) return;
    pending_ = false;
    pendingViews_.assign(pendingLines_.begin(), pendingLines_.end());
    addToDiff(pendingBlock_, pendingViews_, lineEnded);
}

void ConversionReview::addToDiff(std::string_view block, std::span<const std::string_view> lines, bool lineEnded) {
    if (lineEnded) {
        diff_->addBlock(block, lines);
    } else {
        diff_->addLastLineWithoutLineEnd(block, lines);
    }
}
