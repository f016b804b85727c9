#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/BlockRule.h"
#include "core/ConversionFailure.h"
#include "core/LineWriter.h"
#include "core/RuleObserver.h"
#include "engine/BlockEvents.h"
#include "io/LineReader.h"
#include "output/BufferedLineWriter.h"

// The blocks of a chunk converted apart from the run, kept until their
// turn comes: the chunk's handler writes its lines here, each ended by
// CR LF as the output file holds them, and reports here, and after each
// block the loop keeps it. Then `tell` puts the lines to the output and
// tells the run's observers one event per block, in order, as one thread
// would have told them.
//
// Only what the observers need is kept, in as few bytes as will do, since
// every chunk on its way to the output holds them. Without an observer
// that watches each block, the lines and their count; otherwise also the
// size of each line in a byte, and for each block two bytes: its size,
// its rule, its count of lines and whether its report is kept. Its text is
// not kept: it stands in the chunk's input, one block after the other. Its
// rule's report is kept only when an observer reads it, in two bytes and
// what the finders found: where the rule acted, and where each of its
// texts stands, as the block itself or as the block's line it was made
// for, or kept apart only where it is neither. What does not fit these
// bytes (a long line, a block of many lines, a far position) is kept
// apart in full.
class KeptBlocks final : public LineWriter, public RuleObserver {
public:
    // The most bytes of lines a chunk may make: where they end is counted
    // in 32 bits.
    static constexpr std::size_t mostLineBytes = UINT32_MAX;

    // Ready for the blocks of another chunk, whose whole lines `input`
    // holds until they are told, for the observers of `events`, its
    // storage kept.
    void reuse(std::string_view input, const BlockEvents& events);

    void writeLine(std::string_view text) override;
    void ruleApplied(const RuleReport& report) override;
    // After the block's lines and its report.
    void keep(std::string_view block, BlockRule rule) {
        ++blockCount_;
        if (!eachBlock_) return;
        if (blockLines_ >= countApart) keepApart(manyLines_, blockLines_);
        blocks_.push_back(Block::of(block.size(), rule, reported_, blockLines_));
        blockLines_ = 0;
        reported_ = false;
    }
    // The chunk's handler is to report here.
    bool keepsReports() const { return keepsReports_; }

    // Writes the lines to the output (nullptr: none) and tells the
    // observers of each block, its line in the input counted from
    // `firstLine`. A failed write raises its failure once the blocks whose
    // lines all went before it are told, so that it stops them at the same
    // block as on one thread.
    void tell(std::uint64_t firstLine, BufferedLineWriter* output) const;
    // The two halves of `tell`, for two threads: `write` gives how many
    // blocks had all their lines go before a write failed, and puts the
    // failure in `failed`; `tellFirst` tells the observers of that many.
    std::size_t write(BufferedLineWriter* output, std::optional<ConversionFailure>& failed) const;
    void tellFirst(std::size_t blockCount, std::uint64_t firstLine) const;

private:
    static_assert(LineReader::maxLineLength <= UINT8_MAX, "a block's size fits in a byte");
    // Where a text of a report stands.
    enum class Place : std::uint8_t {
        Nowhere,  // it is empty
        Block,    // it is the block itself
        ItsLine,  // the block's line it was made for: the first for `after`, the second for the comment
        Apart,    // in reportTexts_, the next kept there
    };
    // A size, count or position this large stands apart, the next there.
    static constexpr std::uint8_t sizeApart = UINT8_MAX;
    static constexpr std::uint8_t countApart = 15;
    // Its size, and in one byte its rule, whether its report is kept and
    // its count of lines.
    struct Block {
        std::uint8_t size;
        std::uint8_t bits;
        static Block of(std::size_t size, BlockRule rule, bool reported, std::size_t lineCount) {
            const auto count = static_cast<unsigned>(std::min<std::size_t>(lineCount, countApart));
            return {static_cast<std::uint8_t>(size),
                    static_cast<std::uint8_t>(static_cast<unsigned>(rule) | (reported ? 8U : 0U) | (count << 4U))};
        }
        BlockRule rule() const { return static_cast<BlockRule>(bits & 7U); }
        bool reported() const { return (bits & 8U) != 0; }
        std::uint8_t lineCount() const { return static_cast<std::uint8_t>(bits >> 4U); }
    };
    static_assert(sizeof(Block) == 2);
    // Where the rule acted, and where each of its three texts stands.
    struct Report {
        std::uint8_t position;
        std::uint8_t places;
        static std::uint8_t placesOf(Place after, Place commentLine, Place numberField) {
            return static_cast<std::uint8_t>(static_cast<unsigned>(after) | (static_cast<unsigned>(commentLine) << 2U) |
                                             (static_cast<unsigned>(numberField) << 4U));
        }
        Place place(unsigned text) const { return static_cast<Place>((places >> (2 * text)) & 3U); }
    };
    static_assert(sizeof(Report) == 2);
    // The first lines of the block being converted, for its report.
    struct LineAt {
        std::size_t start;
        std::size_t size;  // without its CR LF
    };

    std::string_view lines() const { return lineBytes_; }
    Place placeOf(std::string_view text, std::string_view block, std::size_t lineWanted);
    void keepApart(std::vector<std::uint32_t>& apart, std::size_t value);

    const BlockEvents* events_ = nullptr;
    bool eachBlock_ = false;
    bool keepsReports_ = false;
    // Asked of each report, a copy: a worker reads nothing another thread writes.
    BlockEvents::FactFinders finders_;
    std::vector<std::uint32_t> found_;  // what the finders found in the last report
    std::string_view input_;
    std::uint64_t blockCount_ = 0;

    std::string lineBytes_;                // the lines, each ended by CR LF
    std::vector<std::uint8_t> lineSizes_;  // of each line with its CR LF
    std::vector<std::uint32_t> longLines_;

    std::vector<Block> blocks_;
    std::vector<std::uint32_t> manyLines_;
    std::size_t blockLines_ = 0;  // written for the block being converted
    std::array<LineAt, 2> firstLines_{};
    bool reported_ = false;  // its report is kept

    std::vector<Report> reports_;
    std::vector<int> farPositions_;
    std::vector<std::uint32_t> facts_;  // of each report kept, one for each finder
    std::string reportTexts_;
    std::vector<std::uint32_t> reportTextEnds_;
};
