/*
 * Counts the rule that took each converted block and, when a diff style was given, passes the
 * block and its captured lines to the diff, whose text gathers in one buffer until it is handed
 * on.
 */
#include "batch/ConversionReview.h"

#include <utility>

ConversionReview::ConversionReview(LineWriter& output, std::optional<ProgramDiff::Style> diffStyle,
                                   const Labels& labels, std::function<void(std::string_view)> emit)
    : capture_(output, diffStyle.has_value()), emit_(std::move(emit)) {
    if (diffStyle) diff_.emplace(labels.input, labels.output, *diffStyle, diffText_);
}

void ConversionReview::endBlock(std::string_view block, BlockRule rule) {
    counts_.record(rule, capture_.count());
    if (!diff_) return;
    diff_->addBlock(block, capture_.lines());
    // Tested once per block, so a piece can exceed emitSize.
    if (diffText_.size() >= emitSize) {
        emit_(diffText_);
        diffText_.clear();
    }
}

void ConversionReview::finish() {
    if (!diff_) return;
    // Finishing comes first, as it may still add text to the buffer.
    diff_->finish();
    if (!diffText_.empty()) emit_(diffText_);
    diffText_.clear();
}
