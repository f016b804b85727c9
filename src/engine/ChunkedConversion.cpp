#include "engine/ChunkedConversion.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/ConversionFailure.h"
#include "engine/CaughtFailure.h"
#include "engine/ConversionLoop.h"
#include "engine/KeptBlocks.h"
#include "io/LineFraming.h"

namespace {

using Cause = ConversionFailure::Cause;

// The line reader takes a chunk in blocks of this size.
constexpr std::size_t readerBlock = std::size_t{64} * 1024;
// While the state that crosses blocks still changes, at most this many
// chunks are converted on the calling thread before the others are handed
// out regardless: in most programs it changes only in the first lines.
constexpr std::size_t firstChunksHere = 4;
constexpr std::size_t firstPieceAtLeast = 1024;

struct Chunk {
    // Its whole lines, the first `length` bytes of a store that only ever
    // grows: a chunk used again is read into without being cleared first.
    std::string store;
    std::size_t length = 0;
    std::string_view input() const { return {store.data(), length}; }
    // Room for `size` bytes, those after `length` left as they are.
    char* roomFor(std::size_t size) {
        if (store.size() < size) store.resize(size);
        return store.data();
    }
    // The state that crosses blocks, as the block handler declares it,
    // that the blocks before it were taken to leave when it was handed out.
    CarriedState assumed;

    // What its worker made of it.
    KeptBlocks kept;
    std::uint64_t blocks = 0;
    CarriedState left;  // the handler's state after its last block
    // The first failure, its place counted from the chunk's first byte.
    std::optional<ConversionFailure> failure;
    LineReader::Place end;    // of its last line, counted from its first byte
    LineReader::Place start;  // where it begins in the input, once taken in
    // How many of its blocks had all their lines written, and why no more.
    std::size_t blocksWritten = 0;
    std::optional<ConversionFailure> writeFailure;
    bool done = false;     // guarded by the workers' lock
    bool written = false;  // guarded by the writer's lock

    // Ready for other lines, its storage kept.
    void reuse() {
        length = 0;
        blocks = 0;
        failure.reset();
        writeFailure.reset();
        done = false;
        written = false;
    }
};

// A break, or the end of the whole conversion, stops a chunk between two
// blocks. A chunk that a worker converts keeps its blocks; one converted
// on the calling thread has its events told at once.
class ChunkSteps final : public BlockSteps {
public:
    ChunkSteps(const BreakFlag& breaks, const std::atomic<bool>* cancelled, KeptBlocks* keeping, BlockEvents* events)
        : breaks_(breaks), cancelled_(cancelled), keeping_(keeping), events_(events) {}
    void beforeBlock(std::string_view, const RunState&) override {
        if (breaks_.isSet() || (cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed))) {
            throw ConversionFailed(ConversionFailure::interrupted());
        }
        if (events_ != nullptr) events_->startBlock();
    }
    // A chunk holds whole lines: no block's data end inside its line.
    void afterBlock(std::string_view block, BlockRule rule, const RunState& state) override {
        if (keeping_ != nullptr) keeping_->keep(block, rule);
        if (events_ != nullptr) events_->endBlock(block, rule, state, false);
    }

private:
    const BreakFlag& breaks_;
    const std::atomic<bool>* cancelled_;
    KeptBlocks* keeping_;
    BlockEvents* events_;
};

// Converts whole lines, the first of them beginning the bytes, which stand
// at `start` of the input; gives the place where they end.
LineReader::Place convertLines(std::string_view lines, BlockHandler& blocks, BlockSteps& steps, RunState& state,
                               LineReader::Place start = LineReader::Place{}) {
    std::size_t at = 0;
    LineReader reader(
        [lines, &at](char* into, std::size_t capacity) {
            const std::size_t count = std::min(capacity, lines.size() - at);
            lines.copy(into, count, at);
            at += count;
            return count;
        },
        readerBlock, lines.size());
    reader.start(start);
    ConversionLoop::convert(reader, blocks, steps, state);
    return reader.nextPlace();
}

void convertChunk(Chunk& chunk, const BlockRules& rules, const BlockEvents& events, const BreakFlag& breaks,
                  const std::atomic<bool>& cancelled) {
    RunState state;
    chunk.failure = CaughtFailure::of(
        [&] {
            chunk.kept.reuse(chunk.input(), events);
            const std::unique_ptr<BlockHandler> handler = rules.handlerFor(chunk.kept);
            handler->resume(chunk.assumed, state);
            if (chunk.kept.keepsReports()) handler->observe(&chunk.kept);
            ChunkSteps steps(breaks, &cancelled, &chunk.kept, nullptr);
            chunk.end = convertLines(chunk.input(), *handler, steps, state);
            chunk.left = handler->carried(state);
        },
        state);
    chunk.blocks = state.linesRead;
}

// Threads that convert the chunks handed to them, first come first
// served. Leaving stops them between two blocks and waits for them. While
// the system starts none, the calling thread converts each chunk as it is
// handed.
class ChunkWorkers {
public:
    ChunkWorkers(std::size_t count, const BlockRules& rules, const BlockEvents& events, const BreakFlag& breaks,
                 ThreadStarter& starter)
        : count_(count), rules_(rules), events_(events), breaks_(breaks), starter_(starter) {
        // Room for every thread at once: a thread once started must be kept,
        // and keeping it then needs no memory that could be missing.
        threads_.reserve(count_);
    }
    ChunkWorkers(const ChunkWorkers&) = delete;
    ChunkWorkers& operator=(const ChunkWorkers&) = delete;

    ~ChunkWorkers() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            leaving_ = true;
        }
        cancelled_.store(true, std::memory_order_relaxed);
        handed_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    void hand(Chunk& chunk) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (threads_.empty()) startOne();
            if (!threads_.empty()) {
                waiting_.push_back(&chunk);
                handed_.notify_one();
                return;
            }
        }
        convertChunk(chunk, rules_, events_, breaks_, cancelled_);
        const std::lock_guard<std::mutex> lock(mutex_);
        chunk.done = true;
    }

    void waitFor(const Chunk& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&chunk] { return chunk.done; });
    }

private:
    // A thread is started only when a chunk waits and all are busy, so a
    // run whose chunks the calling thread cannot read and write faster
    // makes no more threads than it can use. Once the system starts no
    // more, those there do the work. Called under the lock.
    void startOne() {
        if (leaving_ || threads_.size() == count_) return;
        std::thread thread = starter_.start([this] { work(); });
        if (!thread.joinable()) {
            count_ = threads_.size();
            return;
        }
        threads_.push_back(std::move(thread));
        ++busy_;
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            --busy_;
            handed_.wait(lock, [this] { return leaving_ || !waiting_.empty(); });
            if (leaving_) return;
            ++busy_;
            Chunk* chunk = waiting_.front();
            waiting_.pop_front();
            if (!waiting_.empty() && busy_ == threads_.size()) startOne();
            lock.unlock();
            convertChunk(*chunk, rules_, events_, breaks_, cancelled_);
            lock.lock();
            chunk->done = true;
            finished_.notify_all();
        }
    }

    std::size_t count_;  // threads to start at most
    const BlockRules& rules_;
    const BlockEvents& events_;
    const BreakFlag& breaks_;
    ThreadStarter& starter_;
    std::mutex mutex_;
    std::condition_variable handed_;
    std::condition_variable finished_;
    std::deque<Chunk*> waiting_;
    bool leaving_ = false;
    std::atomic<bool> cancelled_{false};
    std::vector<std::thread> threads_;  // joined only once leaving_ stops new ones
    std::size_t busy_ = 0;              // threads converting a chunk, or about to
};

// Converts a chunk that begins at `start` of the input on the calling
// thread, with the run's own translation, observers, output and state;
// gives the place where it ends.
LineReader::Place convertHere(std::string_view lines, const ChunkedConversion::Run& run, const BreakFlag& breaks,
                              LineReader::Place start) {
    ChunkSteps steps(breaks, nullptr, nullptr, &run.events);
    return convertLines(lines, run.translation, steps, run.state, start);
}

// Whether a finished chunk was converted from another state than the
// blocks before it left, and must be converted again: what its blocks
// became may depend on what it did not know.
bool needsAgain(const Chunk& chunk, const ChunkedConversion::Run& run) {
    return chunk.assumed != run.translation.carried(run.state);
}

// Puts a finished chunk that begins at `start` of the input, its count
// and state in their place in the run; raises its failure. Gives the
// place where it ends.
LineReader::Place takeIn(Chunk& chunk, const ChunkedConversion::Run& run, LineReader::Place start) {
    chunk.start = start;
    if (chunk.failure) {
        ConversionFailure failure = std::move(*chunk.failure);
        if (failure.cause == Cause::Block || failure.cause == Cause::LineTooLong) {
            const LineReader::Place place = LineReader::Place{failure.line, failure.column}.inFileFrom(start);
            failure.line = place.line;
            failure.column = place.column;
        }
        throw ConversionFailed(std::move(failure));
    }
    run.state.linesRead += chunk.blocks;
    run.translation.resume(chunk.left, run.state);
    return chunk.end.inFileFrom(start);
}

// Writes the lines of the chunks taken in to the output, in their order,
// on a thread of its own, and tells the run's observers of their blocks as
// their lines go, on another, so that writing one chunk goes on while the
// blocks of the one before are told and the next are read and taken in.
// After a failed write nothing more is written or told; the failure is
// raised on the calling thread once the blocks whose lines went before it
// are told. Where the system starts no thread to tell, the writing thread
// tells each chunk after writing it; where it starts no thread to write,
// the calling thread writes and tells each chunk as it is taken in.
class ChunkWriter {
public:
    ChunkWriter(BufferedLineWriter* output, const BlockEvents& events, const BreakFlag& breaks, ThreadStarter& starter)
        : output_(output), events_(events), breaks_(breaks), starter_(starter) {}
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    ~ChunkWriter() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            leaving_ = true;
        }
        queued_.notify_all();
        toTell_.notify_all();
        writtenOne_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (teller_.joinable()) teller_.join();
        if (committer_.joinable()) committer_.join();
    }

    void write(Chunk& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (output_ == nullptr && !events_.observed()) {
            chunk.written = true;
            return;
        }
        if (!started_) {
            started_ = true;
            thread_ = starter_.start([this] { work(); });
            if (thread_.joinable() && output_ != nullptr) {
                // Without it the commit at the end does all the work.
                committer_ = starter_.start([this] { commitWhileWriting(); });
                if (events_.eachBlock()) teller_ = starter_.start([this] { tellInTurn(); });
            }
        }
        if (thread_.joinable()) {
            waiting_.push_back(&chunk);
            queued_.notify_one();
            return;
        }
        const bool failed = failure_.has_value() || breaks_.isSet();
        lock.unlock();
        std::optional<ConversionFailure> failure;
        if (!failed) failure = writeOut(chunk);
        lock.lock();
        if (failure) failure_ = std::move(failure);
        chunk.written = true;
    }

    // The chunk's lines went and its blocks were told.
    bool written(const Chunk& chunk) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return chunk.written;
    }

    void waitUntilWritten(const Chunk& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        writtenOne_.wait(lock, [&chunk] { return chunk.written; });
    }

    // Waits until every chunk queued is written and told, so that the
    // output may be written to directly.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        writtenOne_.wait(lock, [this] { return waiting_.empty() && telling_.empty(); });
        if (failure_) throw ConversionFailed(*failure_);
    }

    void raiseFailure() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_) throw ConversionFailed(*failure_);
    }

private:
    // Puts the chunk's lines out and tells the observers of its blocks;
    // what failed, if anything did.
    std::optional<ConversionFailure> writeOut(const Chunk& chunk) {
        const RunState noState;
        return CaughtFailure::of([&] { chunk.kept.tell(chunk.start, output_); }, noState);
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return leaving_ || !waiting_.empty(); });
            if (leaving_) return;
            Chunk* chunk = waiting_.front();
            // After a break the chunks still queued go unwritten and untold.
            const bool failed = failure_.has_value() || writeFailed_ || breaks_.isSet();
            const bool tellHere = !teller_.joinable();
            lock.unlock();
            std::optional<ConversionFailure> failure;
            if (!failed && tellHere) failure = writeOut(*chunk);
            if (!failed && !tellHere) chunk->blocksWritten = chunk->kept.write(output_, chunk->writeFailure);
            lock.lock();
            waiting_.pop_front();
            ++chunksWritten_;
            if (failure) failure_ = std::move(failure);
            if (!failed && !tellHere) {
                // Its failure, if any, is raised once its blocks before it are told.
                writeFailed_ = chunk->writeFailure.has_value();
                telling_.push_back(chunk);
                toTell_.notify_one();
            } else {
                chunk->written = true;
            }
            writtenOne_.notify_all();
        }
    }

    // Tells the observers of the blocks of each chunk written, in turn.
    void tellInTurn() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            toTell_.wait(lock, [this] { return leaving_ || !telling_.empty(); });
            if (leaving_) return;
            Chunk* chunk = telling_.front();
            const bool failed = failure_.has_value() || breaks_.isSet();
            lock.unlock();
            std::optional<ConversionFailure> failure;
            if (!failed) {
                const RunState noState;
                failure =
                    CaughtFailure::of([&] { chunk->kept.tellFirst(chunk->blocksWritten, chunk->start); }, noState);
                if (!failure) failure = std::move(chunk->writeFailure);
            }
            lock.lock();
            if (failure) failure_ = std::move(failure);
            telling_.pop_front();
            chunk->written = true;
            writtenOne_.notify_all();
        }
    }

    // Has what was written put on storage as the writing goes on, on a
    // thread of its own since that work is the system's on the caller's
    // time, so that the commit at the end has little left to wait for.
    void commitWhileWriting() {
        std::unique_lock<std::mutex> lock(mutex_);
        std::uint64_t started = 0;
        for (;;) {
            writtenOne_.wait(lock, [&] { return leaving_ || chunksWritten_ != started; });
            if (leaving_) return;
            started = chunksWritten_;
            lock.unlock();
            output_->startCommit();
            lock.lock();
        }
    }

    BufferedLineWriter* output_;
    const BlockEvents& events_;
    const BreakFlag& breaks_;
    ThreadStarter& starter_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable toTell_;
    std::condition_variable writtenOne_;
    std::deque<Chunk*> waiting_;  // the first is being written
    std::deque<Chunk*> telling_;  // written, the first being told
    std::optional<ConversionFailure> failure_;
    bool writeFailed_ = false;  // a write failed: nothing more is written
    std::uint64_t chunksWritten_ = 0;
    bool leaving_ = false;
    bool started_ = false;  // the threads were asked for: joinable are those the system started
    std::thread thread_;
    std::thread teller_;
    std::thread committer_;
};

}  // namespace

ChunkedConversion::ChunkedConversion(const BreakFlag& breaks, std::size_t workers, std::size_t chunkSize,
                                     ThreadStarter& threads)
    : breaks_(breaks),
      workers_(std::clamp<std::size_t>(workers, 1, mostWorkers)),
      chunkSize_(std::max<std::size_t>(chunkSize, 1)),
      threads_(threads) {}

std::optional<std::size_t> ChunkedConversion::lastSureLineStart(std::string_view bytes) {
    return LineFraming::lastSureLineStart(bytes);
}

ChunkedConversion::Rest ChunkedConversion::convert(const LineReader::BlockSource& source, Run run) {
    const std::size_t mostHandedOut = workers_ + 2;
    std::deque<std::unique_ptr<Chunk>> handedOut;
    std::deque<std::unique_ptr<Chunk>> writing;  // taken in, their lines on the way to the output
    // Chunks written go back here with their storage, so that the run
    // touches fresh memory only for its first chunks.
    std::vector<std::unique_ptr<Chunk>> spare;
    // Made after the chunks, so that on the way out, a failure among them,
    // the threads are stopped before the chunks they work on go.
    ChunkWriter writer(run.writer, run.events, breaks_, threads_);
    ChunkWorkers workers(workers_, run.rules, run.events, breaks_, threads_);

    auto nextChunk = [&]() {
        while (!writing.empty() && writer.written(*writing.front())) {
            spare.push_back(std::move(writing.front()));
            writing.pop_front();
        }
        if (spare.empty() && writing.size() >= mostHandedOut) {
            writer.waitUntilWritten(*writing.front());
            spare.push_back(std::move(writing.front()));
            writing.pop_front();
        }
        if (spare.empty()) return std::make_unique<Chunk>();
        std::unique_ptr<Chunk> chunk = std::move(spare.back());
        spare.pop_back();
        chunk->reuse();
        return chunk;
    };
    Rest rest;
    // The run's own translation writes to the output itself, after the
    // chunks before.
    auto convertOnThisThread = [&](std::string_view lines) {
        writer.drain();
        rest.place = convertHere(lines, run, breaks_, rest.place);
    };

    std::string carried;  // the bytes behind the last chunk cut, a line start first
    bool cutOff = false;  // what is left cannot be cut surely
    std::size_t hereLeft = firstChunksHere;
    bool changing = true;  // the state that crosses blocks changed in the last piece converted here
    for (;;) {
        writer.raiseFailure();
        // A break reads, hands out and tells nothing more: the chunks
        // converted ahead go with the conversion.
        if (breaks_.isSet()) throw ConversionFailed(ConversionFailure::interrupted());
        while (!rest.sourceUsedUp && !cutOff && handedOut.size() < mostHandedOut) {
            // What the first blocks settle is usually settled within
            // their first lines, which go through on this thread: they are
            // read in smaller pieces, so that the others begin early.
            const bool here = handedOut.empty() && hereLeft > 0 && changing;
            const std::size_t wanted =
                here ? std::max(chunkSize_ / 16, std::min(chunkSize_, firstPieceAtLeast)) : chunkSize_;
            std::unique_ptr<Chunk> chunk = nextChunk();
            const std::size_t had = carried.size();
            char* const into = chunk->roomFor(had + wanted);
            carried.copy(into, had);
            const std::size_t got = source(into + had, wanted);
            chunk->length = had + got;
            const std::string_view piece = chunk->input();
            rest.sourceUsedUp = got < wanted;
            // A byte 26 ends the data wherever it stands: the line reader
            // finds it and what stands behind it.
            const std::optional<std::size_t> start =
                piece.find(LineReader::endOfData) == std::string_view::npos ? lastSureLineStart(piece) : std::nullopt;
            if (!start) {
                carried.assign(piece);
                cutOff = true;
                break;
            }
            carried.assign(piece.substr(*start));
            chunk->length = *start;
            if (here) {
                --hereLeft;
                const CarriedState before = run.translation.carried(run.state);
                convertOnThisThread(chunk->input());
                changing = run.translation.carried(run.state) != before;
                rest.converted += chunk->length;
                spare.push_back(std::move(chunk));
                continue;
            }
            chunk->assumed = run.translation.carried(run.state);
            workers.hand(*chunk);
            handedOut.push_back(std::move(chunk));
        }
        if (handedOut.empty()) break;
        std::unique_ptr<Chunk> first = std::move(handedOut.front());
        handedOut.pop_front();
        workers.waitFor(*first);
        rest.converted += first->length;
        if (needsAgain(*first, run)) {
            convertOnThisThread(first->input());
            spare.push_back(std::move(first));
            continue;
        }
        // The observers are told of the blocks before a failure, after those
        // of the chunks before, once their lines have gone.
        if (first->failure && first->failure->cause != Cause::Interrupted && run.events.observed()) {
            writer.drain();
            first->kept.tell(rest.place, run.writer);
        }
        rest.place = takeIn(*first, run, rest.place);
        writer.write(*first);
        writing.push_back(std::move(first));
    }
    writer.drain();
    rest.bytes = std::move(carried);
    return rest;
}
