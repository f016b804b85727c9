#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/BlockRule.h"
#include "core/LineWriter.h"
#include "core/RuleObserver.h"
#include "engine/BlockEvents.h"
#include "output/BufferedLineWriter.h"

// The blocks of a chunk converted apart from the run, kept until their
// turn comes: the chunk's handler writes its lines here, each ended by
// CR LF as the output file holds them, and reports here, and after each
// block the loop keeps it. Then `tell` puts the lines to the output and
// tells the run's observers one event per block, in order, as one thread
// would have told them. A block is kept compactly: its text only when it
// did not come out as exactly itself, its rule's report only as far as it
// differs from the block and its lines.
class KeptBlocks final : public LineWriter, public RuleObserver {
public:
    // Ready for another chunk of `inputSize` bytes, its storage kept; the
    // rules' reports are kept when `reports`.
    void reuse(std::size_t inputSize, bool reports);

    void writeLine(std::string_view text) override;
    void ruleApplied(const RuleReport& report) override;
    // After the block's lines and its report.
    void keep(std::string_view block, BlockRule rule);

    // The lines, each with its CR LF.
    const std::string& lines() const { return lines_; }

    // Writes the lines to the output (nullptr: none) and tells the
    // observers of each block, its line in the input counted from
    // `firstLine`. A failed write raises its failure once the blocks whose
    // lines all went before it are told, so that it stops them at the same
    // block as on one thread.
    void tell(std::uint64_t firstLine, BufferedLineWriter* output, const BlockEvents& events) const;

private:
    // Bytes of `lines_` (an output line, without its CR LF) or of `texts_`.
    struct Piece {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
        bool inLines = false;
    };
    struct Report {
        Piece after;
        Piece commentLine;
        Piece numberField;
    };
    static constexpr std::uint32_t noReport = UINT32_MAX;
    static constexpr std::uint32_t copiedReport = UINT32_MAX - 1;  // a copied block's, all of it the block
    struct Block {
        std::uint32_t linesEnd;  // past its last line in lineEnds_
        Piece text;
        std::int32_t position;
        std::uint32_t report;  // in reports_, or noReport, copiedReport
        BlockRule rule;
    };

    std::string_view line(std::size_t number) const;
    std::string_view of(const Piece& piece) const;
    Piece pieceFor(std::string_view text, std::size_t firstLine, std::size_t lineCount, std::size_t lineWanted);

    std::string lines_;
    std::vector<std::size_t> lineEnds_;  // where each line ends in lines_, after its CR LF
    std::string texts_;
    std::vector<Block> blocks_;
    std::vector<Report> reports_;
    bool keepsReports_ = false;
    // The report of the block being converted, kept.
    bool reported_ = false;
    std::int32_t position_ = 1;
    std::uint32_t report_ = noReport;
};
