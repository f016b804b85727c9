#include "engine/Conversion.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/RunError.h"
#include "engine/BlockTranslation.h"

namespace {

using Cause = ConversionFailure::Cause;

// Around each block: a break stops the conversion before it, the review
// gathers what it became, and the caller's steps come last before and
// first after.
class RunSteps final : public BlockSteps {
public:
    RunSteps(const Conversion::Options& options, const Conversion::Observers& observers, const LineReader& reader)
        : breaks_(options.breaks), review_(observers.review), steps_(observers.steps), reader_(reader) {}
    void beforeBlock(std::string_view block, const RunState& state) override {
        if (breaks_ != nullptr && breaks_->isSet()) throw ConversionFailed(ConversionFailure::interrupted());
        if (review_ != nullptr) review_->startBlock();
        if (steps_ != nullptr) steps_->beforeBlock(block, state);
    }
    void afterBlock(std::string_view block, BlockRule rule, const RunState& state) override {
        if (steps_ != nullptr) steps_->afterBlock(block, rule, state);
        if (review_ != nullptr) review_->endBlock(block, rule, reader_.endedInsideLine());
    }

private:
    const BreakFlag* breaks_;
    ConversionReview* review_;
    BlockSteps* steps_;
    const LineReader& reader_;
};

// The bytes the reader left behind the byte 26 that ended the data: the
// conversion never sees them, the diff shows them (`review`, when it is
// shown), and the check tells whether a program was cut off there: whether
// more than blanks, line ends and bytes 26 stand behind it. A break stops
// the reading, as it stops the conversion.
bool readPastTheEnd(const LineReader& reader, const LineReader::BlockSource& source, ConversionReview* review,
                    const BreakFlag* breaks, std::size_t blockSize) {
    bool cut = false;
    auto take = [&](std::string_view bytes) {
        if (review != nullptr) review->addUnread(bytes);
        cut = cut || bytes.find_first_not_of(std::string_view(" \t\r\n\x1a")) != std::string_view::npos;
    };
    take(reader.unreadBytes());
    if (reader.sourceUsedUp() || !source) return cut;
    std::string rest(blockSize, '\0');
    // Without a diff the check needs no more than the first thing behind it.
    while ((review != nullptr || !cut) && (breaks == nullptr || !breaks->isSet())) {
        const std::size_t got = source(rest.data(), rest.size());
        take(std::string_view(rest.data(), got));
        if (got < rest.size()) break;
    }
    return cut;
}

}  // namespace

std::optional<ConversionFailure> Conversion::run(const Source& source, ConversionOutput& output, const Options& options,
                                                 const Observers& observers, RunState& state) {
    const BlockTranslation::Rules dispatcherRules;
    const BlockRules& rules = options.rules != nullptr ? *options.rules : dispatcherRules;
    LineWriter& lines = observers.review != nullptr ? observers.review->writer() : output.lines();
    std::unique_ptr<BlockHandler> made;
    BlockHandler& translation = options.handler != nullptr ? *options.handler : *(made = rules.handlerFor(lines));
    if (observers.check != nullptr) translation.observe(observers.check);

    // Every block is filled as far as the data go, since the reader takes
    // a short block for the end of the data and a pipe delivers in pieces.
    // The blocks converted since the progress was last told.
    std::uint64_t blocksBefore = 0;
    auto tellProgress = [&](std::uint64_t bytes) {
        if (!observers.progress) return;
        observers.progress(state.linesRead - blocksBefore, bytes);
        blocksBefore = state.linesRead;
    };
    auto fromSource = [&](char* into, std::size_t capacity) -> std::size_t {
        const std::size_t got = source.bytes(into, capacity);
        tellProgress(got);
        return got;
    };
    // A large program may go through in chunks on several threads first:
    // the line reader then takes the rest, beginning with the bytes read
    // but not converted.
    const bool inChunks = source.reader == nullptr && options.handler == nullptr && output.madeOnlyWhole() &&
                          options.chunkWorkers > 1 && source.regular && source.size != LineReader::unknownSize &&
                          source.size / 4 >= options.chunkSize;
    ChunkedConversion::Rest rest;
    std::size_t restTaken = 0;
    LineReader::BlockSource fromRest;
    if (source.reader == nullptr) {
        fromRest = [&rest, &restTaken, &fromSource](char* into, std::size_t capacity) -> std::size_t {
            const std::size_t fromBytes = std::min(capacity, rest.bytes.size() - restTaken);
            rest.bytes.copy(into, fromBytes, restTaken);
            restTaken += fromBytes;
            if (fromBytes == capacity || rest.sourceUsedUp) return fromBytes;
            return fromBytes + fromSource(into + fromBytes, capacity - fromBytes);
        };
    }

    std::optional<ConversionFailure> failure;
    try {
        if (inChunks) {
            const BreakFlag* breaks = options.breaks;
            struct NoBreak final : BreakFlag {
                bool isSet() const override { return false; }
                int exitStatus() const override { return 0; }
                void clear() override {}
            } noBreak;
            ChunkedConversion chunks(breaks != nullptr ? *breaks : noBreak, options.chunkWorkers, options.chunkSize,
                                     *options.threads);
            rest = chunks.convert(fromSource,
                                  {translation, rules, observers.check, output.wholeChunks(), state, observers.review});
        }
        // A file that grew while its chunks were read is found changed at the end.
        const std::uint64_t left = source.size == LineReader::unknownSize
                                       ? source.size
                                       : source.size - std::min<std::uint64_t>(source.size, rest.converted);
        std::optional<LineReader> own;
        if (source.reader == nullptr) {
            own.emplace(fromRest, options.blockSize, left);
            own->start();
        }
        LineReader& reader = source.reader != nullptr ? *source.reader : *own;
        RunSteps steps(options, observers, reader);
        ConversionLoop::convert(reader, translation, steps, state);
        tellProgress(0);
        ConversionReview* diff =
            observers.review != nullptr && observers.review->showsDiff() ? observers.review : nullptr;
        if (observers.check != nullptr || diff != nullptr) {
            const bool cutByCtrlZ = readPastTheEnd(reader, fromRest, diff, options.breaks, options.blockSize);
            if (observers.check != nullptr) observers.check->finishProgram(cutByCtrlZ, reader.endedInsideLine());
        }
        output.flush();
    } catch (const ConversionFailed& failed) {
        failure = failed.failure();
    } catch (const RunError& error) {
        // What the reader raised: a block longer than 255 bytes, which has
        // not been counted yet.
        failure = ConversionFailure::ofReading(error.number(), state.linesRead, state.currentBlock);
    } catch (const std::bad_alloc&) {
        failure = ConversionFailure::outOfMemory();
    }
    const bool broken = options.breaks != nullptr && options.breaks->isSet();
    // A wait for the input that a break signal ended, or whatever else
    // failed once a break came, is the break.
    if (failure && failure->cause != Cause::OutOfMemory && broken) failure->cause = Cause::Interrupted;
    // The review shows the blocks converted before a failure too.
    if (observers.review != nullptr) observers.review->finish();
    // A break that came while the diff's last part was shown stops the file
    // as one between two blocks does.
    if (!failure && options.breaks != nullptr && options.breaks->isSet()) failure = ConversionFailure::interrupted();
    // The lines converted before the failure still reach a stream.
    if (failure && failure->cause != Cause::Interrupted && failure->cause != Cause::WriteOutput) {
        try {
            output.flush();
        } catch (const ConversionFailed& failed) {
            failure->laterWrite = failed.failure().file;
        }
    }
    return failure;
}
