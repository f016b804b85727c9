#pragma once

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
// Only what the observers need is kept. Without one that watches each
// block, the lines and their count; otherwise for each block its rule,
// where its lines end, its text only when it did not come out as exactly
// its first line, and its rule's report only when an observer reads it,
// as far as it differs from the block and its lines.
class KeptBlocks final : public LineWriter, public RuleObserver {
public:
    // Ready for another chunk of `inputSize` bytes for the observers of
    // `events`, its storage kept.
    void reuse(std::size_t inputSize, const BlockEvents& events);

    void writeLine(std::string_view text) override;
    void ruleApplied(const RuleReport& report) override;
    // After the block's lines and its report; it begins at `place` of the
    // chunk.
    void keep(std::string_view block, BlockRule rule, LineReader::Place place);
    // The chunk's handler is to report here.
    bool keepsReports() const { return keepsReports_; }

    // Writes the lines to the output (nullptr: none) and tells the
    // observers of each block, its place in the input counted from `start`,
    // where the chunk begins. A failed write raises its failure once the
    // blocks whose lines all went before it are told, so that it stops them
    // at the same block as on one thread.
    void tell(LineReader::Place start, BufferedLineWriter* output) const;
    // The two halves of `tell`, for two threads: `write` gives how many
    // blocks had all their lines go before a write failed, and puts the
    // failure in `failed`; `tellFirst` tells the observers of that many.
    std::size_t write(BufferedLineWriter* output, std::optional<ConversionFailure>& failed) const;
    void tellFirst(std::size_t blockCount, LineReader::Place start) const;

private:
    static_assert(LineReader::maxLineLength <= UINT8_MAX, "a block's size fits in a byte");
    // Bytes of `lines_` (an output line, without its CR LF), of
    // `reportTexts_` or the block itself.
    struct Piece {
        enum class In : std::uint8_t { ReportTexts, Lines, Block };
        std::uint32_t at = 0;
        std::uint16_t size = 0;
        In in = In::ReportTexts;
    };
    struct Report {
        std::int32_t position;
        Piece after;
        Piece commentLine;
        Piece numberField;
    };
    // The texts of the blocks that have their own stand in `texts_` in
    // their order, and so do the reports kept: each is found by counting.
    struct Block {
        std::uint32_t linesEnd;  // past its last line in lineEnds_
        // Where it begins in the chunk: its line and column there, from 1.
        std::uint32_t line;
        std::uint32_t column;
        BlockRule rule;
        std::uint8_t textSize;  // of its own text, or 0
        bool ownText;
        bool reported;
    };

    std::string_view line(std::size_t number) const;
    std::string_view of(const Piece& piece, std::string_view block) const;
    Piece pieceFor(std::string_view text, std::string_view block, std::size_t lineWanted);
    std::size_t firstLineOfBlock() const { return blocks_.empty() ? 0 : blocks_.back().linesEnd; }

    const BlockEvents* events_ = nullptr;
    bool eachBlock_ = false;
    bool keepsReports_ = false;
    // Asked of each report, a copy: a worker reads nothing another thread writes.
    BlockEvents::FactFinders finders_;
    std::string lines_;
    std::uint64_t blockCount_ = 0;
    std::vector<std::size_t> lineEnds_;  // where each line ends in lines_, after its CR LF
    std::string texts_;
    std::vector<Block> blocks_;
    std::vector<Report> reports_;
    std::vector<std::uint32_t> facts_;  // of each report kept, one for each finder
    std::string reportTexts_;
    // The report of the block being converted, kept in reports_.
    bool reported_ = false;
};
