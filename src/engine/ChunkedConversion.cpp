#include "engine/ChunkedConversion.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/ConversionFailure.h"
#include "core/RunError.h"
#include "engine/ConversionLoop.h"

namespace {

using Cause = ConversionFailure::Cause;

// The line reader takes a chunk in blocks of this size.
constexpr std::size_t readerBlock = std::size_t{64} * 1024;
// While the state that crosses blocks still changes, at most this many
// chunks are converted on the calling thread before the others are handed
// out regardless: in most programs it changes only in the first lines.
constexpr std::size_t firstChunksHere = 4;
constexpr std::size_t firstPieceAtLeast = 1024;

// All the state that crosses blocks, as the parties to the conversion
// declare it: the block handler's, and the check's when there is one.
struct Carried {
    CarriedState translation;
    std::optional<WarningCheck::Carried> check;
    friend bool operator==(const Carried&, const Carried&) = default;
};

Carried carriedOf(const ChunkedConversion::Run& run) {
    Carried carried{run.translation.carried(run.state), std::nullopt};
    if (run.check != nullptr) carried.check = run.check->carried();
    return carried;
}

struct Chunk {
    std::string input;  // whole lines
    // The state the blocks before it were taken to leave when it was
    // handed out.
    Carried assumed;
    std::optional<WarningCheck> check;  // when the run checks
    bool reviewed = false;              // the run has a review: its blocks are kept

    // What its worker made of it.
    std::string output;
    std::uint64_t blocks = 0;
    CarriedState left;  // the handler's state after its last block
    // The first failure, its line counted from the chunk's first block.
    std::optional<ConversionFailure> failure;
    bool done = false;     // guarded by the workers' lock
    bool written = false;  // guarded by the writer's lock

    // For the review: each block converted, its lines before line
    // `linesEnd`, and its text ending at `textEnd` in `blockText` unless it
    // came out as exactly itself; and where each line ends in `output`,
    // after its CR LF.
    struct Block {
        std::size_t textEnd;
        std::size_t linesEnd;
        BlockRule rule;
        bool unchanged;
    };
    std::vector<Block> converted;
    std::string blockText;
    std::vector<std::size_t> lineEnds;

    // Ready for other lines, its storage kept.
    void reuse() {
        input.clear();
        check.reset();
        reviewed = false;
        output.clear();
        blocks = 0;
        failure.reset();
        done = false;
        written = false;
        converted.clear();
        blockText.clear();
        lineEnds.clear();
    }

    // The text of a line of the output, without its CR LF.
    std::string_view line(std::size_t number) const {
        const std::size_t start = number == 0 ? 0 : lineEnds[number - 1];
        return std::string_view(output).substr(start, lineEnds[number] - 2 - start);
    }

    void keep(std::string_view block, BlockRule rule) {
        const std::size_t firstLine = converted.empty() ? 0 : converted.back().linesEnd;
        bool unchanged = false;
        if (lineEnds.size() == firstLine + 1) unchanged = line(firstLine) == block;
        if (!unchanged) blockText.append(block);
        converted.push_back({blockText.size(), lineEnds.size(), rule, unchanged});
    }
};

// A break, or the end of the whole conversion, stops a chunk between two
// blocks. A chunk that a worker converts for a review keeps its blocks; one
// converted on the calling thread goes through the run's review at once.
class ChunkSteps final : public BlockSteps {
public:
    ChunkSteps(const BreakFlag& breaks, const std::atomic<bool>* cancelled, Chunk* keeping, ConversionReview* review)
        : breaks_(breaks), cancelled_(cancelled), keeping_(keeping), review_(review) {}
    void beforeBlock(std::string_view, const RunState&) override {
        if (breaks_.isSet() || (cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed))) {
            throw ConversionFailed(ConversionFailure::interrupted());
        }
        if (review_ != nullptr) review_->startBlock();
    }
    void afterBlock(std::string_view block, BlockRule rule, const RunState&) override {
        if (keeping_ != nullptr) keeping_->keep(block, rule);
        if (review_ != nullptr) review_->endBlock(block, rule);
    }

private:
    const BreakFlag& breaks_;
    const std::atomic<bool>* cancelled_;
    Chunk* keeping_;
    ConversionReview* review_;
};

// A chunk's lines, each ended by CR LF as the output file holds them;
// for a review, with where each one ends.
class ChunkLines final : public LineWriter {
public:
    ChunkLines(std::string& lines, std::vector<std::size_t>* ends) : lines_(lines), ends_(ends) {}
    void writeLine(std::string_view text) override {
        lines_.append(text);
        lines_.append("\r\n");
        if (ends_ != nullptr) ends_->push_back(lines_.size());
    }

private:
    std::string& lines_;
    std::vector<std::size_t>* ends_;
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

void convertChunk(Chunk& chunk, const BlockRules& rules, const BreakFlag& breaks, const std::atomic<bool>& cancelled) {
    RunState state;
    try {
        chunk.output.reserve(chunk.input.size() + chunk.input.size() / 4);
        if (chunk.reviewed) chunk.blockText.reserve(chunk.input.size());
        ChunkLines lines(chunk.output, chunk.reviewed ? &chunk.lineEnds : nullptr);
        const std::unique_ptr<BlockHandler> handler = rules.handlerFor(lines);
        handler->resume(chunk.assumed.translation, state);
        if (chunk.check) handler->observe(&*chunk.check);
        ChunkSteps steps(breaks, &cancelled, chunk.reviewed ? &chunk : nullptr, nullptr);
        convertLines(chunk.input, *handler, steps, state);
        chunk.left = handler->carried(state);
    } catch (const ConversionFailed& failed) {
        chunk.failure = failed.failure();
    } catch (const RunError& error) {
        chunk.failure = ConversionFailure::ofReading(error.number(), state.linesRead, state.currentBlock);
    } catch (const std::bad_alloc&) {
        chunk.failure = ConversionFailure::outOfMemory();
    }
    chunk.blocks = state.linesRead;
}

// Threads that convert the chunks handed to them, first come first
// served. Leaving stops them between two blocks and waits for them. While
// the system starts none, the calling thread converts each chunk as it is
// handed.
class ChunkWorkers {
public:
    ChunkWorkers(std::size_t count, const BlockRules& rules, const BreakFlag& breaks, ThreadStarter& starter)
        : count_(count), rules_(rules), breaks_(breaks), starter_(starter) {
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
        convertChunk(chunk, rules_, breaks_, cancelled_);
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
            convertChunk(*chunk, rules_, breaks_, cancelled_);
            lock.lock();
            chunk->done = true;
            finished_.notify_all();
        }
    }

    std::size_t count_;  // threads to start at most
    const BlockRules& rules_;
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
// check, output and state.
void convertHere(std::string_view lines, const ChunkedConversion::Run& run, const BreakFlag& breaks) {
    ChunkSteps steps(breaks, nullptr, nullptr, run.review);
    convertLines(lines, run.translation, steps, run.state);
}

// Whether a finished chunk was converted from another state than the
// blocks before it left, and must be converted again: what its blocks
// became may depend on what it did not know.
bool needsAgain(const Chunk& chunk, const ChunkedConversion::Run& run) {
    return chunk.assumed != carriedOf(run);
}

// Puts the blocks a worker converted through the review, in their order,
// and their lines to the output (nullptr: none), as one thread does it, so
// that a failed write stops them at the same block. The blocks that came
// out as themselves go together.
void review(const Chunk& chunk, ConversionReview& review, BufferedLineWriter* output) {
    std::vector<std::string_view> blockLines;
    std::vector<std::string_view> same;
    std::vector<BlockRule> sameRules;
    same.reserve(chunk.converted.size());
    sameRules.reserve(chunk.converted.size());
    std::size_t sameFrom = 0;  // the line of the first of them
    // After a failed write, the blocks whose lines went before it count.
    auto reviewSame = [&] {
        if (same.empty()) return;
        std::size_t taken = same.size();
        try {
            if (output != nullptr) {
                const std::size_t from = sameFrom == 0 ? 0 : chunk.lineEnds[sameFrom - 1];
                output->writeLines(chunk.output, from, std::span(chunk.lineEnds).subspan(sameFrom, same.size()), taken);
            }
        } catch (const ConversionFailed&) {
            review.addUnchanged(std::span(same).first(taken), std::span(sameRules).first(taken));
            throw;
        }
        review.addUnchanged(same, sameRules);
        same.clear();
        sameRules.clear();
    };
    std::size_t textAt = 0;
    std::size_t line = 0;
    for (const Chunk::Block& block : chunk.converted) {
        if (block.unchanged) {
            if (same.empty()) sameFrom = line;
            same.push_back(chunk.line(line++));
            sameRules.push_back(block.rule);
            continue;
        }
        reviewSame();
        blockLines.clear();
        for (; line < block.linesEnd; ++line) {
            blockLines.push_back(chunk.line(line));
            if (output != nullptr) output->writeLine(blockLines.back());
        }
        review.addConverted(std::string_view(chunk.blockText).substr(textAt, block.textEnd - textAt), block.rule,
                            blockLines);
        textAt = block.textEnd;
    }
    reviewSame();
}

// Puts a finished chunk's count, state and warnings in their place in the
// run; raises its failure.
void takeIn(Chunk& chunk, const ChunkedConversion::Run& run) {
    if (run.check != nullptr) run.check->takeLater(std::move(*chunk.check));
    if (chunk.failure) {
        ConversionFailure failure = std::move(*chunk.failure);
        if (failure.cause == Cause::Block || failure.cause == Cause::LineTooLong) failure.line += run.state.linesRead;
        throw ConversionFailed(std::move(failure));
    }
    run.state.linesRead += chunk.blocks;
    run.translation.resume(chunk.left, run.state);
}

// Writes the lines of the chunks taken in to the output, in their order,
// on a thread of its own, so that writing one chunk goes on while the
// next are read and taken in. After a failed write nothing more is
// written; the failure is raised on the calling thread. Where the system
// starts no thread to write, the calling thread writes each chunk as it
// is taken in.
class ChunkWriter {
public:
    ChunkWriter(BufferedLineWriter* output, ConversionReview* review, ThreadStarter& starter)
        : output_(output), review_(review), starter_(starter) {}
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    ~ChunkWriter() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            leaving_ = true;
        }
        queued_.notify_all();
        writtenOne_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (committer_.joinable()) committer_.join();
    }

    void write(Chunk& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (output_ == nullptr && review_ == nullptr) {
            chunk.written = true;
            return;
        }
        if (!started_) {
            started_ = true;
            thread_ = starter_.start([this] { work(); });
            // Without it the commit at the end does all the work.
            if (thread_.joinable() && output_ != nullptr) committer_ = starter_.start([this] { commitWhileWriting(); });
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

    bool written(const Chunk& chunk) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return chunk.written;
    }

    void waitUntilWritten(const Chunk& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        writtenOne_.wait(lock, [&chunk] { return chunk.written; });
    }

    // Waits until every chunk queued is written, so that the output may be
    // written to directly.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        writtenOne_.wait(lock, [this] { return waiting_.empty(); });
        if (failure_) throw ConversionFailed(*failure_);
    }

    void raiseFailure() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_) throw ConversionFailed(*failure_);
    }

private:
    // Puts the chunk's lines out, through the review when there is one;
    // what failed, if anything did.
    std::optional<ConversionFailure> writeOut(const Chunk& chunk) {
        try {
            if (review_ != nullptr) {
                review(chunk, *review_, output_);
            } else {
                output_->writeWholeLines(chunk.output);
            }
        } catch (const ConversionFailed& writeFailed) {
            return writeFailed.failure();
        } catch (const std::bad_alloc&) {
            return ConversionFailure::outOfMemory();
        }
        return std::nullopt;
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return leaving_ || !waiting_.empty(); });
            if (leaving_) return;
            Chunk* chunk = waiting_.front();
            const bool failed = failure_.has_value();
            lock.unlock();
            std::optional<ConversionFailure> failure;
            if (!failed) failure = writeOut(*chunk);
            lock.lock();
            if (failure) failure_ = std::move(failure);
            waiting_.pop_front();
            chunk->written = true;
            ++chunksWritten_;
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
    ConversionReview* review_;
    ThreadStarter& starter_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable writtenOne_;
    std::deque<Chunk*> waiting_;  // the first is being written
    std::optional<ConversionFailure> failure_;
    std::uint64_t chunksWritten_ = 0;
    bool leaving_ = false;
    bool started_ = false;  // the threads were asked for: joinable are those the system started
    std::thread thread_;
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
        const std::size_t cr = bytes.rfind('\r', end - 1);
        if (cr == std::string_view::npos) return std::nullopt;
        if (cr == 0 || bytes[cr - 1] != '\n') {
            std::size_t next = cr + 1;
            while (next < bytes.size() && bytes[next] == '\n') ++next;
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
    ChunkWriter writer(run.writer, run.review, threads_);
    ChunkWorkers workers(workers_, run.rules, breaks_, threads_);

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
                const Carried before = carriedOf(run);
                convertOnThisThread(piece);
                changing = carriedOf(run) != before;
                rest.converted += piece.size();
                spare.push_back(std::move(chunk));
                continue;
            }
            chunk->assumed = carriedOf(run);
            if (run.check != nullptr) chunk->check.emplace(WarningCheck::continuing(*run.check));
            chunk->reviewed = run.review != nullptr;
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
        // The review shows the blocks before a failure, after those of the
        // chunks before.
        if (first->failure && run.review != nullptr) {
            writer.drain();
            review(*first, *run.review, run.writer);
        }
        takeIn(*first, run);
        writer.write(*first);
        writing.push_back(std::move(first));
    }
    writer.drain();
    rest.bytes = std::move(carried);
    return rest;
}
