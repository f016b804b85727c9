// A program converted in chunks on several threads against the same
// program converted on one. The first byte chooses the kind of program,
// whether the diff and the counts are made, and the chunk size (1 to 64
// bytes, so that chunks are cut everywhere); the rest is the file. Both
// must give the same output bytes, the same words, the same warnings, diff
// and counts, and leave nothing but the input behind when the file fails.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzCheck.h"
#include "batch/BatchConversion.h"
#include "support/ConsoleFakes.h"
#include "support/MemoryFileSystem.h"

namespace {

struct Converted {
    BatchConversion::Outcome outcome;
    std::string output;
    std::set<std::string> names;
    std::string diff;
};

Converted convert(const std::string& program, ProgramKind kind, bool reviewed, std::size_t workers,
                  std::size_t chunkSize) {
    MemoryFileSystem disk;
    disk.addFile("part.iso", program);
    FakeBreakFlag breaks;
    BatchConversion::Review review;
    review.warnings = WarningOptions{};
    review.chunkWorkers = workers;
    review.chunkSize = chunkSize;
    std::string diff;
    if (reviewed) {
        review.diff = ProgramDiff::Style{};
        review.counts = true;
        review.emitDiff = [&diff](std::string_view text) { diff.append(text); };
    }
    BatchConversion conversion(disk, kind, breaks, review);
    Converted converted{conversion.convertFile("part.iso", "part.sim"), disk.content("part.sim"), disk.names(), {}};
    converted.diff = std::move(diff);
    require(disk.content("part.iso") == program, "the input is unchanged");
    require(disk.openHandles() == 0, "every file is closed");
    return converted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ProgramKind kind = (data[0] & 0x80) != 0 ? ProgramKind::Subprogram : ProgramKind::Main;
    const bool reviewed = (data[0] & 0x40) != 0;
    const std::size_t chunkSize = std::size_t{1} + (data[0] & 0x3f);
    const std::string program(reinterpret_cast<const char*>(data + 1), size - 1);

    const Converted alone = convert(program, kind, reviewed, 1, chunkSize);
    const Converted chunked = convert(program, kind, reviewed, 3, chunkSize);
    require(chunked.outcome.converted() == alone.outcome.converted(), "both convert or both fail");
    require(chunked.outcome.words == alone.outcome.words, "the same words");
    require(chunked.output == alone.output, "the same output bytes");
    require(chunked.outcome.warnings == alone.outcome.warnings, "the same warnings");
    require(chunked.names == alone.names, "the same files left");
    require(chunked.diff == alone.diff, "the same diff");
    const bool sameCounts =
        chunked.outcome.counts.has_value() == alone.outcome.counts.has_value() &&
        (!alone.outcome.counts || chunked.outcome.counts->summary() == alone.outcome.counts->summary());
    require(sameCounts, "the same counts");
    return 0;
}
