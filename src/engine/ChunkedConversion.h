#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/BlockEvents.h"
#include "engine/BlockHandler.h"
#include "engine/BlockRules.h"
#include "engine/BreakFlag.h"
#include "engine/RunState.h"
#include "engine/ThreadStarter.h"
#include "io/LineReader.h"
#include "output/BufferedLineWriter.h"

// One large program converted on several threads at once, to the same
// bytes, warnings and failure as one thread gives. The input is read in
// chunks cut where a line surely begins: after a line end, at a byte that
// is not an LF. Each chunk is converted on its own into memory, from the
// state that crosses blocks, as the block handler declares it, that the
// blocks taken in before it left when it was handed out, and the chunks'
// lines go to the output in their order.
// A chunk whose blocks before it left another state than the one it
// started from is converted again on the calling thread once they are
// done. While that state still changes, the first chunks are converted on
// the calling thread.
//
// What cannot be cut surely (a byte 26, or no line start in a whole chunk)
// and the last partial line are left to the caller's line reader, with the
// bytes already read.
//
// The observers of the run are told of every block as one thread tells
// them: each chunk keeps its blocks, and their events are told in input
// order, after any chunk converted again, as their lines go out, on the
// one thread that writes. Only the run's observers hold state of their
// own that crosses blocks, so nothing of theirs makes a chunk redone.
class ChunkedConversion {
public:
    static constexpr std::size_t defaultChunkSize = std::size_t{256} * 1024;
    // Every byte is read on the calling thread and written on one other:
    // beyond this many, more converting threads only cost their start.
    static constexpr std::size_t mostWorkers = 8;

    // What the calling thread converts with: the run's translation, which
    // writes through the events' writer, the rules that make one for each
    // chunk, the run's observers, its output (nullptr: a dry run, nothing
    // kept) and its state, which go on with the blocks the line reader
    // takes over.
    struct Run {
        BlockHandler& translation;
        const BlockRules& rules;
        BlockEvents& events;
        BufferedLineWriter* writer;
        RunState& state;
    };

    // What is left for the line reader: the bytes read but not converted,
    // and whether the source has nothing behind them.
    struct Rest {
        std::string bytes;
        bool sourceUsedUp = false;
        std::uint64_t converted = 0;  // bytes of the input converted in chunks
        LineReader::Place place;      // where the bytes stand in the input
    };

    // The chunks are read `chunkSize` bytes at a time (plus what the last
    // cut left over) and converted on up to `workers` threads (at most
    // mostWorkers) that `threads` starts. Where it starts fewer, those it
    // started convert the chunks; where it starts none, the calling thread
    // does, and where it starts no thread to write, the calling thread
    // writes: the same bytes in every case.
    ChunkedConversion(const BreakFlag& breaks, std::size_t workers, std::size_t chunkSize = defaultChunkSize,
                      ThreadStarter& threads = ThreadStarter::system());

    // Converts the whole chunks of what the source delivers. Raises
    // ConversionFailed for the first block, in input order, that fails, or
    // a break; RunError 63 for a line longer than 255 bytes.
    Rest convert(const LineReader::BlockSource& source, Run run);

    // Where the last line that surely begins within these bytes, after a
    // line end that lies wholly within them, begins; none when no such
    // line begins there.
    static std::optional<std::size_t> lastSureLineStart(std::string_view bytes);

private:
    const BreakFlag& breaks_;
    std::size_t workers_;
    std::size_t chunkSize_;
    ThreadStarter& threads_;
};
