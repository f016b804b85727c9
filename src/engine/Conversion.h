#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/BlockObserver.h"
#include "core/ConversionFailure.h"
#include "engine/BlockHandler.h"
#include "engine/BlockRules.h"
#include "engine/BreakFlag.h"
#include "engine/ChunkedConversion.h"
#include "engine/ConversionOutput.h"
#include "engine/RunState.h"
#include "engine/ThreadStarter.h"
#include "io/LineReader.h"

// The one conversion every front end calls: the dialogue, each file of
// batch mode, standard input. It reads the blocks of an input source,
// converts them through the rules into the output, tells its observers of
// every block in input order, and returns why it stopped, or nothing when
// the whole input converted. It chooses how: on the calling thread, or for
// a large regular file into an output made only whole, in chunks on
// several threads, to the same bytes, observations and failure.
namespace Conversion {

struct Source {
    // The input's bytes, read in blocks; raises ConversionFailed when the
    // reading fails.
    LineReader::BlockSource bytes;
    std::uint64_t size = LineReader::unknownSize;  // the size to go by
    bool regular = false;                          // a regular file, which may be cut in chunks
    // Or the lines of a reader the caller has made already (the dialogue's
    // input channel): then the conversion takes nothing else from the
    // source, and reads nothing behind the byte 26 that ended its data.
    LineReader* reader = nullptr;
};

struct Options {
    const BreakFlag* breaks = nullptr;  // a set flag stops the conversion between two blocks
    // The rules that convert (nullptr: the dispatcher's); or a handler the
    // caller has connected to the output already, which is then the only
    // one: nothing goes in chunks.
    const BlockRules* rules = nullptr;
    BlockHandler* handler = nullptr;
    std::size_t chunkWorkers = 1;  // 1: on the calling thread only
    std::size_t chunkSize = ChunkedConversion::defaultChunkSize;
    ThreadStarter* threads = &ThreadStarter::system();  // what starts the chunks' threads
    std::size_t blockSize = std::size_t{64} * 1024;     // what the line reader reads at once
};

struct Observers {
    // Told of every block converted, in input order, and of how the input
    // and the conversion ended (the check, the review); nullptr are left
    // out.
    std::vector<BlockObserver*> blocks;
    // Told, as the bytes are read, how many more blocks were converted and
    // bytes read.
    std::function<void(std::uint64_t blocks, std::uint64_t bytes)> progress;
    // Before each block is handled, once it is read and counted in
    // linesRead: the dialogue's break key and progress line.
    std::function<void(const RunState&)> beforeBlock;
};

// `state` holds the run's translation state (the kind of program) and
// counts the blocks read.
std::optional<ConversionFailure> run(const Source& source, ConversionOutput& output, const Options& options,
                                     const Observers& observers, RunState& state);

}  // namespace Conversion
