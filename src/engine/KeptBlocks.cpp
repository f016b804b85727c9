#include "engine/KeptBlocks.h"

#include <optional>
#include <utility>

#include "core/BlockEvent.h"
#include "core/ConversionFailure.h"

void KeptBlocks::reuse(std::size_t inputSize, bool reports) {
    lines_.clear();
    lineEnds_.clear();
    texts_.clear();
    blocks_.clear();
    reports_.clear();
    keepsReports_ = reports;
    reported_ = false;
    lines_.reserve(inputSize + inputSize / 4);
}

void KeptBlocks::writeLine(std::string_view text) {
    lines_.append(text);
    lines_.append("\r\n");
    lineEnds_.push_back(lines_.size());
}

// The report's texts hold only while it is made: they are kept at once,
// the block's lines written before it.
void KeptBlocks::ruleApplied(const RuleReport& report) {
    reported_ = keepsReports_;
    if (!keepsReports_) return;
    position_ = report.position;
    const bool sameBytes = report.after.data() == report.before.data() && report.after.size() == report.before.size();
    const bool copied =
        (sameBytes || report.after == report.before) && report.commentLine.empty() && report.numberField.empty();
    if (copied) {
        report_ = copiedReport;
        return;
    }
    const std::size_t firstLine = blocks_.empty() ? 0 : blocks_.back().linesEnd;
    const std::size_t lineCount = lineEnds_.size() - firstLine;
    report_ = static_cast<std::uint32_t>(reports_.size());
    reports_.push_back({pieceFor(report.after, firstLine, lineCount, 0),
                        pieceFor(report.commentLine, firstLine, lineCount, 1),
                        pieceFor(report.numberField, firstLine, lineCount, lineCount)});
}

std::string_view KeptBlocks::line(std::size_t number) const {
    const std::size_t start = number == 0 ? 0 : lineEnds_[number - 1];
    return std::string_view(lines_).substr(start, lineEnds_[number] - 2 - start);
}

std::string_view KeptBlocks::of(const Piece& piece) const {
    return std::string_view(piece.inLines ? lines_ : texts_).substr(piece.at, piece.size);
}

// The text as one of the block's lines when it is that line, or kept apart.
KeptBlocks::Piece KeptBlocks::pieceFor(std::string_view text, std::size_t firstLine, std::size_t lineCount,
                                       std::size_t lineWanted) {
    if (text.empty()) return {};
    if (lineWanted < lineCount && line(firstLine + lineWanted) == text) {
        const std::size_t start = firstLine + lineWanted == 0 ? 0 : lineEnds_[firstLine + lineWanted - 1];
        return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size()), true};
    }
    const auto at = static_cast<std::uint32_t>(texts_.size());
    texts_.append(text);
    return {at, static_cast<std::uint32_t>(text.size()), false};
}

void KeptBlocks::keep(std::string_view block, BlockRule rule) {
    const std::size_t firstLine = blocks_.empty() ? 0 : blocks_.back().linesEnd;
    const std::size_t lineCount = lineEnds_.size() - firstLine;
    blocks_.push_back({static_cast<std::uint32_t>(lineEnds_.size()), pieceFor(block, firstLine, lineCount, 0),
                       reported_ ? position_ : 1, reported_ ? report_ : noReport, rule});
    reported_ = false;
}

void KeptBlocks::tell(std::uint64_t firstLine, BufferedLineWriter* output, const BlockEvents& events) const {
    std::size_t blocksWritten = blocks_.size();
    std::optional<ConversionFailure> failed;
    if (output != nullptr) {
        std::size_t taken = 0;
        try {
            output->writeLines(lines_, 0, lineEnds_, taken);
        } catch (const ConversionFailed& failure) {
            failed = failure.failure();
            blocksWritten = 0;
            while (blocksWritten < blocks_.size() && blocks_[blocksWritten].linesEnd <= taken) ++blocksWritten;
        }
    }
    if (events.observed()) {
        const bool withLines = events.needs().lines;
        std::vector<std::string_view> blockLines;
        RuleReport report;
        std::size_t lineAt = 0;
        for (std::size_t index = 0; index < blocksWritten; ++index) {
            const Block& block = blocks_[index];
            BlockEvent event{firstLine + index, of(block.text), block.rule, block.linesEnd - lineAt, {},
                             nullptr,           false};
            if (withLines) {
                blockLines.clear();
                for (std::size_t number = lineAt; number < block.linesEnd; ++number) blockLines.push_back(line(number));
                event.lines = blockLines;
            }
            if (block.report != noReport) {
                report = {block.rule, event.block, block.position, event.block, {}, {}};
                if (block.report != copiedReport) {
                    const Report& kept = reports_[block.report];
                    report.after = of(kept.after);
                    report.commentLine = of(kept.commentLine);
                    report.numberField = of(kept.numberField);
                }
                event.report = &report;
            }
            events.tell(event);
            lineAt = block.linesEnd;
        }
    }
    if (failed) throw ConversionFailed(std::move(*failed));
}
