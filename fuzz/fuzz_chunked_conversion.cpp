// A program converted in chunks on several threads against the same
// program converted on one. The first byte chooses the kind of program,
// whether the diff and the counts are made, and the chunk size (1 to 64
// bytes, so that chunks are cut everywhere); the rest is the file. Both
// must give the same output bytes, the same words, the same warnings, diff
// and counts, and leave nothing but the input behind when the file fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "support/ConvertedInMemory.h"

namespace {

ConvertedInMemory convert(const std::string& program, ProgramKind kind, bool reviewed, std::size_t workers,
                          std::size_t chunkSize) {
    ConvertedInMemory converted = ConvertedInMemory::of(program, {kind, workers, chunkSize, reviewed});
    require(converted.inputKept, "the input is unchanged");
    require(converted.openHandles == 0, "every file is closed");
    return converted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ProgramKind kind = (data[0] & 0x80) != 0 ? ProgramKind::Subprogram : ProgramKind::Main;
    const bool reviewed = (data[0] & 0x40) != 0;
    const std::size_t chunkSize = std::size_t{1} + (data[0] & 0x3f);
    const std::string program(reinterpret_cast<const char*>(data + 1), size - 1);

    const ConvertedInMemory alone = convert(program, kind, reviewed, 1, chunkSize);
    const ConvertedInMemory chunked = convert(program, kind, reviewed, 3, chunkSize);
    require(chunked.outcome.converted() == alone.outcome.converted(), "both convert or both fail");
    require(chunked.outcome.words == alone.outcome.words, "the same words");
    require(chunked.output == alone.output, "the same output bytes");
    require(chunked.outcome.warnings == alone.outcome.warnings, "the same warnings");
    require(chunked.names == alone.names, "the same files left");
    require(chunked.diff == alone.diff, "the same diff");
    require(chunked.counts == alone.counts, "the same counts");
    return 0;
}
