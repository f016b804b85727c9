#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "review/DiffSink.h"

// A diff's text in memory, for diffs that stay small (the differences of
// a read-back) and for looking at a diff as a whole.
class DiffText final : public DiffSink {
public:
    void append(std::string_view text) override;
    std::uint64_t appended() const override { return taken_ + appendedHere_; }
    void placeBefore(std::uint64_t at, std::string_view text) override;

    const std::string& text() const { return text_; }
    // Hands out the text so far and forgets it. A place among the bytes
    // handed out is no longer there: its text comes first in what follows.
    std::string take();

private:
    std::string text_;
    std::uint64_t taken_ = 0;         // bytes appended before the last take
    std::uint64_t appendedHere_ = 0;  // bytes appended since then
    std::uint64_t placedHere_ = 0;    // bytes placed since then
};
