#include "engine/KeptBlocks.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "core/BlockEvent.h"
#include "core/ConversionFailure.h"
#include "io/LineFraming.h"

namespace {

// The output takes the ends of this many lines at a time, in its own width.
constexpr std::size_t endsAtOnce = 512;
constexpr std::size_t noLine = SIZE_MAX;

// Where the next block begins in the chunk's input, whose blocks are
// whole lines, after the block's text that ends at `textEnd`: past the CR
// that ended it and the LFs behind that CR.
std::size_t nextLineStart(std::string_view input, std::size_t textEnd) {
    std::size_t at = textEnd + 1;
    while (at < input.size() && input[at] == LineFraming::lineFeed) ++at;
    return at;
}

// Reads back, in their order, what was kept in a byte or apart.
template <typename Value>
class InTurn {
public:
    explicit InTurn(const std::vector<Value>& apart) : apart_(apart) {}
    Value operator()(std::uint8_t kept, std::uint8_t meansApart) {
        return kept == meansApart ? apart_[next_++] : static_cast<Value>(kept);
    }

private:
    const std::vector<Value>& apart_;
    std::size_t next_ = 0;
};

}  // namespace

void KeptBlocks::reuse(std::string_view input, const BlockEvents& events) {
    events_ = &events;
    eachBlock_ = events.eachBlock();
    keepsReports_ = eachBlock_ && events.needs().reports;
    finders_ = events.factFinders();
    found_.resize(finders_.finders.size());
    input_ = input;
    blockCount_ = 0;
    lineBytes_.clear();
    lineSizes_.clear();
    longLines_.clear();
    blocks_.clear();
    manyLines_.clear();
    blockLines_ = 0;
    reported_ = false;
    reports_.clear();
    farPositions_.clear();
    facts_.clear();
    reportTexts_.clear();
    reportTextEnds_.clear();
    // Room for what the lines usually take, touched only as they come.
    lineBytes_.reserve(input.size() + input.size() / 4);
}

void KeptBlocks::keepApart(std::vector<std::uint32_t>& apart, std::size_t value) {
    apart.push_back(static_cast<std::uint32_t>(value));
}

void KeptBlocks::writeLine(std::string_view text) {
    const std::size_t start = lineBytes_.size();
    LineFraming::append(lineBytes_, text);
    if (!eachBlock_) return;
    const std::size_t size = lineBytes_.size() - start;
    // Beyond this the sizes would not add up in their width: as when the
    // memory for the lines runs out.
    if (lineBytes_.size() > mostLineBytes) throw std::bad_alloc();
    if (blockLines_ < firstLines_.size()) firstLines_[blockLines_] = {start, text.size()};
    ++blockLines_;
    if (size >= sizeApart) keepApart(longLines_, size);
    lineSizes_.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(size, sizeApart)));
}

// The report's texts hold only while it is made: they are placed at once,
// the block's lines written before it.
void KeptBlocks::ruleApplied(const RuleReport& report) {
    if (!keepsReports_ || !finders_.find(report, found_.data())) return;
    facts_.insert(facts_.end(), found_.begin(), found_.end());
    const bool near = report.position >= 0 && report.position < sizeApart;
    if (!near) farPositions_.push_back(report.position);
    // In this order they are read back.
    const Place after = placeOf(report.after, report.before, 0);
    const Place commentLine = placeOf(report.commentLine, report.before, 1);
    const Place numberField = placeOf(report.numberField, report.before, noLine);
    reports_.push_back({near ? static_cast<std::uint8_t>(report.position) : sizeApart,
                        Report::placesOf(after, commentLine, numberField)});
    reported_ = true;
}

// The text as the block itself or as the block's line it was made for
// when it is that, or kept apart.
KeptBlocks::Place KeptBlocks::placeOf(std::string_view text, std::string_view block, std::size_t lineWanted) {
    if (text.empty()) return Place::Nowhere;
    if ((text.data() == block.data() && text.size() == block.size()) || text == block) return Place::Block;
    if (lineWanted < std::min(blockLines_, firstLines_.size())) {
        const LineAt& line = firstLines_[lineWanted];
        if (text == lines().substr(line.start, line.size)) return Place::ItsLine;
    }
    reportTexts_.append(text);
    reportTextEnds_.push_back(static_cast<std::uint32_t>(reportTexts_.size()));
    return Place::Apart;
}

void KeptBlocks::tell(std::uint64_t firstLine, BufferedLineWriter* output) const {
    std::optional<ConversionFailure> failed;
    tellFirst(write(output, failed), firstLine);
    if (failed) throw ConversionFailed(std::move(*failed));
}

std::size_t KeptBlocks::write(BufferedLineWriter* output, std::optional<ConversionFailure>& failed) const {
    if (output == nullptr) return blockCount_;
    // Nobody watches each block: the lines go at once.
    if (!eachBlock_) {
        try {
            output->writeWholeLines(lines());
        } catch (const ConversionFailed& failure) {
            failed = failure.failure();
            return 0;
        }
        return blockCount_;
    }
    // The lines go a few hundred at a time, where they end added up from
    // their sizes.
    std::size_t taken = 0;
    try {
        std::array<std::size_t, endsAtOnce> ends{};
        InTurn sizeOf(longLines_);
        std::size_t end = 0;
        while (taken < lineSizes_.size()) {
            const std::size_t from = end;
            const std::size_t count = std::min(endsAtOnce, lineSizes_.size() - taken);
            for (std::size_t index = 0; index < count; ++index) {
                end += sizeOf(lineSizes_[taken + index], sizeApart);
                ends[index] = end;
            }
            std::size_t takenNow = 0;
            try {
                output->writeLines(lines(), from, std::span<const std::size_t>(ends.data(), count), takenNow);
            } catch (const ConversionFailed&) {
                taken += takenNow;
                throw;
            }
            taken += count;
        }
    } catch (const ConversionFailed& failure) {
        failed = failure.failure();
        std::size_t blocksWritten = 0;
        std::size_t linesWritten = 0;
        InTurn countOf(manyLines_);
        for (const Block& block : blocks_) {
            linesWritten += countOf(block.lineCount(), countApart);
            if (linesWritten > taken) break;
            ++blocksWritten;
        }
        return blocksWritten;
    }
    return blockCount_;
}

void KeptBlocks::tellFirst(std::size_t blockCount, std::uint64_t firstLine) const {
    // The count goes after the events, as on one thread.
    if (!eachBlock_) {
        events_->tellCount(blockCount);
        return;
    }
    const bool withLines = events_->needs().lines;
    const std::size_t findersCount = finders_.finders.size();
    std::vector<std::string_view> blockLines;
    RuleReport report;
    BlockEvent event;
    InTurn countOf(manyLines_);
    InTurn sizeOf(longLines_);
    InTurn positionOf(farPositions_);
    std::size_t textAt = 0;
    std::size_t lineNumber = 0;
    std::size_t lineStart = 0;  // of the next line
    std::size_t reportAt = 0;
    std::size_t textApart = 0;
    auto apartText = [&]() {
        const std::size_t start = textApart == 0 ? 0 : reportTextEnds_[textApart - 1];
        const std::size_t end = reportTextEnds_[textApart++];
        return std::string_view(reportTexts_).substr(start, end - start);
    };
    auto textOf = [&](Place place, std::string_view itsLine) -> std::string_view {
        switch (place) {
            case Place::Nowhere: break;
            case Place::Block: return event.block;
            case Place::ItsLine: return itsLine;
            case Place::Apart: return apartText();
        }
        return {};
    };
    // Most blocks have neither lines to show nor a report: their event
    // changes in its line, text, rule and count alone, and their lines are
    // only passed over.
    for (std::size_t index = 0; index < blockCount; ++index) {
        const Block& block = blocks_[index];
        event.line = firstLine + index;
        event.block = std::string_view(input_.data() + textAt, block.size);
        textAt = nextLineStart(input_, textAt + block.size);
        event.rule = block.rule();
        event.lineCount = countOf(block.lineCount(), countApart);
        const std::size_t linesEnd = lineNumber + event.lineCount;
        if (!withLines && !block.reported()) {
            for (; lineNumber < linesEnd; ++lineNumber) lineStart += sizeOf(lineSizes_[lineNumber], sizeApart);
            events_->tell(event);
            continue;
        }
        // The block's lines, the first two of them at hand for its report.
        std::array<std::string_view, 2> firstLines{};
        if (withLines) blockLines.clear();
        for (std::size_t number = 0; lineNumber < linesEnd; ++lineNumber, ++number) {
            const std::size_t start = lineStart;
            lineStart += sizeOf(lineSizes_[lineNumber], sizeApart);
            const std::string_view line = LineFraming::textOf(lines().substr(start, lineStart - start));
            if (number < firstLines.size()) firstLines[number] = line;
            if (withLines) blockLines.push_back(line);
        }
        if (withLines) event.lines = blockLines;
        if (!block.reported()) {
            events_->tell(event);
            continue;
        }
        const Report& kept = reports_[reportAt];
        report = {event.rule, event.block, positionOf(kept.position, sizeApart), {}, {}, {}};
        // In the order they were kept.
        report.after = textOf(kept.place(0), firstLines[0]);
        report.commentLine = textOf(kept.place(1), firstLines[1]);
        report.numberField = textOf(kept.place(2), {});
        event.report = &report;
        events_->tell(event, std::span(facts_).subspan(reportAt * findersCount, findersCount));
        event.report = nullptr;
        ++reportAt;
    }
    events_->tellCount(blockCount);
}
