#include "engine/Conversion.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/BlockEvents.h"
#include "engine/BlockTranslation.h"
#include "engine/CaughtFailure.h"
#include "engine/ConversionLoop.h"

namespace {

using Cause = ConversionFailure::Cause;

// Around each block: a break stops the conversion before it, and the
// caller's step comes before it; the block's event is told after it.
class RunSteps final : public BlockSteps {
public:
    RunSteps(const Conversion::Options& options, const Conversion::Observers& observers, BlockEvents& events,
             const LineReader& reader)
        : breaks_(options.breaks),
          before_(observers.beforeBlock),
          events_(events),
          observed_(events.observed()),
          reader_(reader) {}
    void beforeBlock(std::string_view, const RunState& state) override {
        if (breaks_ != nullptr && breaks_->isSet()) throw ConversionFailed(ConversionFailure::interrupted());
        if (observed_) events_.startBlock();
        if (before_) before_(state);
    }
    // Without an observer (the dialogue) there is nothing to tell.
    void afterBlock(std::string_view block, BlockRule rule, const RunState& state) override {
        if (observed_) events_.endBlock(block, rule, state.linesRead, reader_.endedInsideLine());
    }

private:
    const BreakFlag* breaks_;
    const std::function<void(const RunState&)>& before_;
    BlockEvents& events_;
    bool observed_;
    const LineReader& reader_;
};

// Counts the blocks converted, for the progress: told how many on the
// thread that writes, read on the one that reads. It needs no event of
// each block.
class BlockCount final : public BlockObserver {
public:
    Needs needs() const override { return {.onlyCount = true}; }
    void blocksConverted(std::uint64_t count) override {
        count_.store(count_.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    }
    std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> count_{0};
};

// The bytes the reader left behind the byte 26 that ended the data: the
// conversion never sees them, the diff shows them (the observers that need
// them are told), and the check tells whether a program was cut off there:
// whether more than blanks, line ends and bytes 26 stand behind it. A break
// stops the reading, as it stops the conversion.
bool readPastTheEnd(const LineReader& reader, const LineReader::BlockSource& source, const BlockEvents& events,
                    const BreakFlag* breaks, std::size_t blockSize) {
    const bool everyByte = events.needs().unreadBytes;
    bool cut = false;
    auto take = [&](std::string_view bytes) {
        if (everyByte) events.tellUnread(bytes);
        cut = cut || bytes.find_first_not_of(std::string_view(" \t\r\n\x1a")) != std::string_view::npos;
    };
    take(reader.unreadBytes());
    if (reader.sourceUsedUp() || !source) return cut;
    std::string rest(blockSize, '\0');
    // Without a diff the check needs no more than the first thing behind it.
    while ((everyByte || !cut) && (breaks == nullptr || !breaks->isSet())) {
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
    BlockCount blocksDone;
    std::vector<BlockObserver*> told = observers.blocks;
    if (observers.progress) told.push_back(&blocksDone);
    BlockEvents events(output.lines(), told);
    // A handler the caller connected writes to the output itself: its lines
    // are neither counted nor kept.
    std::unique_ptr<BlockHandler> made;
    BlockHandler& translation =
        options.handler != nullptr ? *options.handler : *(made = rules.handlerFor(events.writer()));
    if (events.needs().reports) translation.observe(&events);

    // Every block is filled as far as the data go, since the reader takes
    // a short block for the end of the data and a pipe delivers in pieces.
    // The blocks converted since the progress was last told.
    std::uint64_t blocksBefore = 0;
    auto tellProgress = [&](std::uint64_t bytes) {
        if (!observers.progress) return;
        const std::uint64_t done = blocksDone.count();
        observers.progress(done - blocksBefore, bytes);
        blocksBefore = done;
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

    std::optional<ConversionFailure> failure = CaughtFailure::of(
        [&] {
            if (inChunks) {
                const BreakFlag* breaks = options.breaks;
                struct NoBreak final : BreakFlag {
                    bool isSet() const override { return false; }
                    int exitStatus() const override { return 0; }
                    void clear() override {}
                } noBreak;
                ChunkedConversion chunks(breaks != nullptr ? *breaks : noBreak, options.chunkWorkers, options.chunkSize,
                                         *options.threads);
                rest = chunks.convert(fromSource, {translation, rules, events, output.wholeChunks(), state});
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
            RunSteps steps(options, observers, events, reader);
            ConversionLoop::convert(reader, translation, steps, state);
            tellProgress(0);
            if (events.needs().unreadBytes || events.needs().inputEnd) {
                const bool cutByCtrlZ = readPastTheEnd(reader, fromRest, events, options.breaks, options.blockSize);
                events.tellInputEnded({cutByCtrlZ, reader.endedInsideLine()});
            }
            output.flush();
        },
        state);
    const bool broken = options.breaks != nullptr && options.breaks->isSet();
    // A wait for the input that a break signal ended, or whatever else
    // failed once a break came, is the break.
    if (failure && failure->cause != Cause::OutOfMemory && broken) failure->cause = Cause::Interrupted;
    // The observers show the blocks converted before a failure too.
    events.tellEnded();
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
