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
    std::string input;  // whole lines
    // The state that crosses blocks, as the block handler declares it,
    // that the blocks before it were taken to leave when it was handed out.
    CarriedState assumed;

    // What its worker made of it.
    KeptBlocks kept;
    std::uint64_t blocks = 0;
    CarriedState left;  // the handler's state after its last block
    // The first failure, its line counted from the chunk's first block.
    std::optional<ConversionFailure> failure;
    std::uint64_t firstLine = 0;  // its first block's line in the input, once taken in
    // How many of its blocks had all their lines written, and why no more.
    std::size_t blocksWritten = 0;
    std::optional<ConversionFailure> writeFailure;
    bool done = false;     // guarded by the workers' lock
    bool written = false;  // guarded by the writer's lock

    // Ready for other lines, its storage kept.
    void reuse() {
        input.clear();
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
        if (events_ != nullptr) events_->endBlock(block, rule, state.linesRead, false);
    }

private:
    const BreakFlag& breaks_;
    const std::atomic<bool>* cancelled_;
    KeptBlocks* keeping_;
    BlockEvents* events_;
};

// Converts whole lines, the first of them beginning the bytes.
void convertLines(std::string_view lines, BlockHandler& blocks, BlockSteps& steps, RunState& state) {
    std::size_t at = 0;
    LineReader reader(
        [lines, &at](char* into, std::size_t capacity) {
            const std::size_t count = std::min(capacity, lines.size() - at);
            lines.copy(into, count, at);
            at += count;
            return count;
        },
        readerBlock, lines.size());
    reader.start();
    ConversionLoop::convert(reader, blocks, steps, state);
}

void convertChunk(Chunk& chunk, const BlockRules& rules, const BlockEvents& events, const BreakFlag& breaks,
                  const std::atomic<bool>& cancelled) {
    RunState state;
    chunk.failure = CaughtFailure::of(
        [&] {
            chunk.kept.reuse(chunk.input, events);
            const std::unique_ptr<BlockHandler> handler = rules.handlerFor(chunk.kept);
            handler->resume(chunk.assumed, state);
            if (chunk.kept.keepsReports()) handler->observe(&chunk.kept);
            ChunkSteps steps(breaks, &cancelled, &chunk.kept, nullptr);
            convertLines(chunk.input, *handler, steps, state);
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

// Converts a chunk on the calling thread, with the run's own translation,
// observers, output and state.
void convertHere(std::string_view lines, const ChunkedConversion::Run& run, const BreakFlag& breaks) {
    ChunkSteps steps(breaks, nullptr, nullptr, &run.events);
    convertLines(lines, run.translation, steps, run.state);
}

// Whether a finished chunk was converted from another state than the
// blocks before it left, and must be converted again: what its blocks
// became may depend on what it did not know.
bool needsAgain(const Chunk& chunk, const ChunkedConversion::Run& run) {
    return chunk.assumed != run.translation.carried(run.state);
}

// Puts a finished chunk's count and state in their place in the run;
// raises its failure.
void takeIn(Chunk& chunk, const ChunkedConversion::Run& run) {
    chunk.firstLine = run.state.linesRead + 1;
    if (chunk.failure) {
        ConversionFailure failure = std::move(*chunk.failure);
        if (failure.cause == Cause::Block || failure.cause == Cause::LineTooLong) failure.line += run.state.linesRead;
        throw ConversionFailed(std::move(failure));
    }
    run.state.linesRead += chunk.blocks;
    run.translation.resume(chunk.left, run.state);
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
    ChunkWriter(BufferedLineWriter* output, const BlockEvents& events, ThreadStarter& starter)
        : output_(output), events_(events), starter_(starter) {}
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
        const bool failed = failure_.has_value();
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
        return CaughtFailure::of([&] { chunk.kept.tell(chunk.firstLine, output_); }, noState);
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return leaving_ || !waiting_.empty(); });
            if (leaving_) return;
            Chunk* chunk = waiting_.front();
            const bool failed = failure_.has_value() || writeFailed_;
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
            const bool failed = failure_.has_value();
            lock.unlock();
            std::optional<ConversionFailure> failure;
            if (!failed) {
                const RunState noState;
                failure =
                    CaughtFailure::of([&] { chunk->kept.tellFirst(chunk->blocksWritten, chunk->firstLine); }, noState);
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
    // The bytes begin a line, so a CR that follows no LF ends one, and the
    // next begins after the LFs behind it, at a byte that must be there.
    std::size_t end = bytes.size();
    while (end > 0) {
        const std::size_t cr = bytes.rfind(LineFraming::carriageReturn, end - 1);
        if (cr == std::string_view::npos) return std::nullopt;
        if (LineFraming::crEndsLine(bytes.substr(0, cr))) {
            std::size_t next = cr + 1;
            while (next < bytes.size() && bytes[next] == LineFraming::lineFeed) ++next;
            if (next < bytes.size()) return next;
        }
        end = cr;
    }
    return std::nullopt;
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
    ChunkWriter writer(run.writer, run.events, threads_);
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
    // The run's own translation writes to the output itself, after the
    // chunks before.
    auto convertOnThisThread = [&](std::string_view lines) {
        writer.drain();
        convertHere(lines, run, breaks_);
    };

    Rest rest;
    std::string carried;  // the bytes behind the last chunk cut, a line start first
    bool cutOff = false;  // what is left cannot be cut surely
    std::size_t hereLeft = firstChunksHere;
    bool changing = true;  // the state that crosses blocks changed in the last piece converted here
    for (;;) {
        writer.raiseFailure();
        while (!rest.sourceUsedUp && !cutOff && handedOut.size() < mostHandedOut) {
            // What the first blocks settle is usually settled within
            // their first lines, which go through on this thread: they are
            // read in smaller pieces, so that the others begin early.
            const bool here = handedOut.empty() && hereLeft > 0 && changing;
            const std::size_t wanted =
                here ? std::max(chunkSize_ / 16, std::min(chunkSize_, firstPieceAtLeast)) : chunkSize_;
            std::unique_ptr<Chunk> chunk = nextChunk();
            std::string& piece = chunk->input;
            piece.assign(carried);
            const std::size_t had = piece.size();
            piece.resize(had + wanted);
            const std::size_t got = source(piece.data() + had, wanted);
            piece.resize(had + got);
            rest.sourceUsedUp = got < wanted;
            // A byte 26 ends the data wherever it stands: the line reader
            // finds it and what stands behind it.
            const std::optional<std::size_t> start =
                piece.find(LineReader::endOfData) == std::string::npos ? lastSureLineStart(piece) : std::nullopt;
            if (!start) {
                carried = std::move(piece);
                cutOff = true;
                break;
            }
            carried.assign(piece, *start);
            piece.resize(*start);
            if (here) {
                --hereLeft;
                const CarriedState before = run.translation.carried(run.state);
                convertOnThisThread(piece);
                changing = run.translation.carried(run.state) != before;
                rest.converted += piece.size();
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
        rest.converted += first->input.size();
        if (needsAgain(*first, run)) {
            convertOnThisThread(first->input);
            spare.push_back(std::move(first));
            continue;
        }
        // The observers are told of the blocks before a failure, after those
        // of the chunks before, once their lines have gone.
        if (first->failure && run.events.observed()) {
            writer.drain();
            first->kept.tell(run.state.linesRead + 1, run.writer);
        }
        takeIn(*first, run);
        writer.write(*first);
        writing.push_back(std::move(first));
    }
    writer.drain();
    rest.bytes = std::move(carried);
    return rest;
}
