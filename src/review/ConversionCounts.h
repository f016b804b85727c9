#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/BlockRule.h"

// What the dispatcher did with the blocks of one file, counted from its
// own decisions while the conversion runs, for the summary line of
// --verbose.
class ConversionCounts {
public:
    void record(BlockRule rule, std::size_t linesWritten);

    std::uint64_t of(BlockRule rule) const { return byRule_[static_cast<std::size_t>(rule)]; }
    std::uint64_t rewritten() const;

    // "12 blocks read: 7 copied, 4 rewritten (1 header, 1 message, 1 feed,
    // 1 G64, 0 program end), 1 dropped; 13 lines written"
    std::string summary() const;

private:
    static constexpr std::size_t ruleCount = static_cast<std::size_t>(BlockRule::Copied) + 1;

    std::uint64_t blocks_ = 0;
    std::array<std::uint64_t, ruleCount> byRule_{};
    std::uint64_t linesWritten_ = 0;
};
