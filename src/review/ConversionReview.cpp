#include "review/ConversionReview.h"

#include <utility>

ConversionReview::ConversionReview(LineWriter& output, std::optional<ProgramDiff::Style> diffStyle,
                                   const Labels& labels, std::function<void(std::string_view)> emit)
    : capture_(output, diffStyle.has_value()), emit_(std::move(emit)) {
    if (diffStyle) diff_.emplace(labels.input, labels.output, *diffStyle, diffText_);
}

void ConversionReview::endBlock(std::string_view block, BlockRule rule, bool lineRunsOn) {
    counts_.record(rule, capture_.count());
    if (!diff_) return;
    showPending();
    const std::span<const std::string_view> lines = capture_.lines();
    if (!lineRunsOn) {
        addToDiff(block, lines);
        return;
    }
    pendingBlock_.assign(block);
    pendingLines_.assign(lines.begin(), lines.end());
    pending_ = true;
}

void ConversionReview::addConverted(std::string_view block, BlockRule rule, std::span<const std::string_view> lines) {
    counts_.record(rule, lines.size());
    if (!diff_) return;
    showPending();
    addToDiff(block, lines);
}

void ConversionReview::addUnchanged(std::span<const std::string_view> blocks, std::span<const BlockRule> rules) {
    for (const BlockRule rule : rules) counts_.record(rule, 1);
    if (!diff_) return;
    showPending();
    diff_->addUnchangedBlocks(blocks);
    emitWhenFull();
}

void ConversionReview::addUnread(std::string_view bytes) {
    if (!diff_) return;
    for (const char byte : bytes) {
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
        pendingBlock_ += unreadLine_;
        showPending(lineEnded);
    } else {
        showPending();
        addToDiff(unreadLine_, {}, lineEnded);
    }
    unreadLine_.clear();
    unreadLineOpen_ = false;
}

void ConversionReview::finish() {
    if (!diff_) return;
    // What is still open at the end is the input's last line, and no line
    // end follows it.
    if (unreadLineOpen_) {
        endUnreadLine(false);
    } else {
        showPending(false);
    }
    diff_->finish();
    if (!diffText_.empty()) emit_(diffText_);
    diffText_.clear();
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
    emitWhenFull();
}

void ConversionReview::emitWhenFull() {
    if (diffText_.size() < emitSize) return;
    emit_(diffText_);
    diffText_.clear();
}
