#include "engine/KeptBlocks.h"

#include <optional>
#include <utility>

#include "core/BlockEvent.h"
#include "core/ConversionFailure.h"
#include "io/LineFraming.h"

void KeptBlocks::reuse(std::size_t inputSize, const BlockEvents& events) {
    events_ = &events;
    eachBlock_ = events.eachBlock();
    keepsReports_ = eachBlock_ && events.needs().reports;
    finders_ = events.factFinders();
    lines_.clear();
    blockCount_ = 0;
    lineEnds_.clear();
    texts_.clear();
    blocks_.clear();
    reports_.clear();
    facts_.clear();
    reportTexts_.clear();
    reported_ = false;
    lines_.reserve(inputSize + inputSize / 4);
}

void KeptBlocks::writeLine(std::string_view text) {
    LineFraming::append(lines_, text);
    if (eachBlock_) lineEnds_.push_back(lines_.size());
}

// The report's texts hold only while it is made: they are kept at once,
// the block's lines written before it.
void KeptBlocks::ruleApplied(const RuleReport& report) {
    if (!keepsReports_) return;
    const std::size_t factsAt = facts_.size();
    facts_.resize(factsAt + finders_.finders.size());
    if (!finders_.find(report, facts_.data() + factsAt)) {
        facts_.resize(factsAt);
        return;
    }
    const std::size_t lineCount = lineEnds_.size() - firstLineOfBlock();
    reports_.push_back({report.position, pieceFor(report.after, report.before, 0),
                        pieceFor(report.commentLine, report.before, 1),
                        pieceFor(report.numberField, report.before, lineCount)});
    reported_ = true;
}

std::string_view KeptBlocks::line(std::size_t number) const {
    const std::size_t start = number == 0 ? 0 : lineEnds_[number - 1];
    return LineFraming::textOf(std::string_view(lines_).substr(start, lineEnds_[number] - start));
}

std::string_view KeptBlocks::of(const Piece& piece, std::string_view block) const {
    switch (piece.in) {
        case Piece::In::Block: return block;
        case Piece::In::Lines: return std::string_view(lines_).substr(piece.at, piece.size);
        case Piece::In::ReportTexts: break;
    }
    return std::string_view(reportTexts_).substr(piece.at, piece.size);
}

// The text as the block itself or as one of its lines when it is that, or
// kept apart.
KeptBlocks::Piece KeptBlocks::pieceFor(std::string_view text, std::string_view block, std::size_t lineWanted) {
    if (text.empty()) return {};
    const auto size = static_cast<std::uint16_t>(text.size());
    if ((text.data() == block.data() && text.size() == block.size()) || text == block) {
        return {0, size, Piece::In::Block};
    }
    const std::size_t wanted = firstLineOfBlock() + lineWanted;
    if (wanted < lineEnds_.size() && line(wanted) == text) {
        const std::size_t start = wanted == 0 ? 0 : lineEnds_[wanted - 1];
        return {static_cast<std::uint32_t>(start), size, Piece::In::Lines};
    }
    const auto at = static_cast<std::uint32_t>(reportTexts_.size());
    reportTexts_.append(text);
    return {at, size, Piece::In::ReportTexts};
}

void KeptBlocks::keep(std::string_view block, BlockRule rule, LineReader::Place place) {
    ++blockCount_;
    if (!eachBlock_) return;
    const std::size_t firstLine = firstLineOfBlock();
    const bool asItsLine = firstLine < lineEnds_.size() && line(firstLine) == block;
    if (!asItsLine) texts_.append(block);
    blocks_.push_back({static_cast<std::uint32_t>(lineEnds_.size()), static_cast<std::uint32_t>(place.line),
                       static_cast<std::uint32_t>(place.column), rule,
                       static_cast<std::uint8_t>(asItsLine ? 0 : block.size()), !asItsLine, reported_});
    reported_ = false;
}

void KeptBlocks::tell(LineReader::Place start, BufferedLineWriter* output) const {
    std::optional<ConversionFailure> failed;
    tellFirst(write(output, failed), start);
    if (failed) throw ConversionFailed(std::move(*failed));
}

std::size_t KeptBlocks::write(BufferedLineWriter* output, std::optional<ConversionFailure>& failed) const {
    if (output == nullptr) return blockCount_;
    // Nobody watches each block: the lines go at once.
    if (!eachBlock_) {
        try {
            output->writeWholeLines(lines_);
        } catch (const ConversionFailed& failure) {
            failed = failure.failure();
            return 0;
        }
        return blockCount_;
    }
    std::size_t taken = 0;
    try {
        output->writeLines(lines_, 0, lineEnds_, taken);
    } catch (const ConversionFailed& failure) {
        failed = failure.failure();
        std::size_t blocksWritten = 0;
        while (blocksWritten < blocks_.size() && blocks_[blocksWritten].linesEnd <= taken) ++blocksWritten;
        return blocksWritten;
    }
    return blockCount_;
}

void KeptBlocks::tellFirst(std::size_t blockCount, LineReader::Place start) const {
    // The count goes after the events, as on one thread.
    if (!eachBlock_) {
        events_->tellCount(blockCount);
        return;
    }
    const bool withLines = events_->needs().lines;
    const std::size_t findersCount = finders_.finders.size();
    std::vector<std::string_view> blockLines;
    RuleReport report;
    std::size_t lineAt = 0;
    std::size_t textAt = 0;
    std::size_t reportAt = 0;
    for (std::size_t index = 0; index < blockCount; ++index) {
        const Block& block = blocks_[index];
        std::string_view text;
        if (block.ownText) {
            text = std::string_view(texts_).substr(textAt, block.textSize);
            textAt += block.textSize;
        } else {
            text = line(lineAt);
        }
        const LineReader::Place place = LineReader::Place{block.line, block.column}.inFileFrom(start);
        BlockEvent event{place.line, text, block.rule, block.linesEnd - lineAt, {}, nullptr, false, 0, place.column};
        if (withLines) {
            blockLines.clear();
            for (std::size_t number = lineAt; number < block.linesEnd; ++number) blockLines.push_back(line(number));
            event.lines = blockLines;
        }
        std::span<const std::uint32_t> facts;
        if (block.reported) {
            const Report& kept = reports_[reportAt];
            report = {block.rule,
                      text,
                      kept.position,
                      of(kept.after, text),
                      of(kept.commentLine, text),
                      of(kept.numberField, text)};
            event.report = &report;
            facts = std::span(facts_).subspan(reportAt * findersCount, findersCount);
            ++reportAt;
        }
        events_->tell(event, facts);
        lineAt = block.linesEnd;
    }
    events_->tellCount(blockCount);
}
