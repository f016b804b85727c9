#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Conversion.h"
#include "review/ConversionReview.h"
#include "review/DiffText.h"
#include "support/ConsoleFakes.h"

namespace {

// An output made only whole that keeps nothing.
class NoOutput final : public ConversionOutput, LineWriter {
public:
    LineWriter& lines() override { return *this; }
    bool madeOnlyWhole() const override { return true; }
    void writeLine(std::string_view) override {}
};

// Counts the blocks it is told of once the break came.
class BlocksAfterBreak final : public BlockObserver {
public:
    explicit BlocksAfterBreak(const FakeBreakFlag& breaks) : breaks_(breaks) {}
    void blockConverted(const BlockEvent&) override {
        if (breaks_.set) ++count;
    }
    std::uint64_t count = 0;

private:
    const FakeBreakFlag& breaks_;
};

// A program whose every other block is an empty line, which the
// conversion drops: no two unchanged lines stand together, so the diff is
// one hunk that stays open to the last block.
std::string oneLongHunk(std::size_t blocks) {
    std::string program;
    for (std::size_t number = 1; number <= blocks; ++number) program += "N" + std::to_string(number) + " G1 X5\r\n\r\n";
    return program;
}

// A break that comes while the input is read (the signal arrives between
// two reads of a source that delivers the program piece by piece) stops
// the conversion within the blocks already read or handed out: nothing
// more is read, the diff hands out nothing (its open hunk, however long,
// is dropped with the file), and few blocks are told after it.
TEST(BreakInConversion, StopsReadingAndShowsNothingMore) {
    const std::string program = oneLongHunk(40000);
    constexpr std::size_t piece = 4096;
    constexpr std::size_t chunkSize = std::size_t{16} * 1024;
    const auto blocksOfAChunk = static_cast<std::uint64_t>(
        std::count(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(chunkSize), '\n'));
    const struct {
        const char* name;
        std::size_t workers;
        std::uint64_t readsAfter;   // at most, once the break came
        std::uint64_t blocksAfter;  // at most, once the break came
    } cases[] = {
        {"on one thread", 1, 0, 1},
        // The chunks already read may still be converted, but none is read
        // or handed out after them, and only the one being told when the
        // break came is told on.
        {"in chunks", 4, ChunkedConversion::mostWorkers + 2, blocksOfAChunk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBreakFlag breaks;
        std::size_t at = 0;
        std::uint64_t readsAfter = 0;
        Conversion::Source source;
        source.bytes = [&](char* into, std::size_t capacity) {
            if (breaks.set) ++readsAfter;
            const std::size_t count = std::min(capacity, program.size() - at);
            program.copy(into, count, at);
            at += count;
            // The signal comes once half of the program has been read.
            if (at >= program.size() / 2) breaks.set = true;
            return count;
        };
        source.size = program.size();
        source.regular = true;
        Conversion::Options options;
        options.breaks = &breaks;
        options.chunkWorkers = c.workers;
        options.chunkSize = chunkSize;
        options.blockSize = piece;
        DiffText shown;
        ConversionReview review(ProgramDiff::Style{}, {"long.iso", "long.sim"}, &shown);
        BlocksAfterBreak after(breaks);
        Conversion::Observers observers;
        observers.blocks = {&review, &after};
        RunState state;
        NoOutput output;
        const std::optional<ConversionFailure> failure = Conversion::run(source, output, options, observers, state);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause, ConversionFailure::Cause::Interrupted);
        EXPECT_LE(readsAfter, c.readsAfter);
        EXPECT_LE(after.count, c.blocksAfter);
        EXPECT_TRUE(shown.text().empty()) << shown.text().size() << " bytes of diff shown";
    }
}

}  // namespace
