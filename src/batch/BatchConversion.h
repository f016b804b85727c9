#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "batch/ConversionCounts.h"
#include "batch/ProgramDiff.h"
#include "console/BreakFlag.h"
#include "files/FileSystem.h"
#include "translation/ProgramKind.h"

// The conversion of whole files without the dialogue: the same line
// reading, conversion loop, dispatcher and rules as the interactive run,
// and the same bytes, but the input is read once in large blocks and the
// output is buffered. An output file is replaced only by a whole
// conversion: the program is written to a temporary file beside it,
// committed to storage, and renamed over it; a file that fails leaves no
// new output, and any old file of that name as it was. The input is never
// changed. A break signal stops the conversion between two blocks.
//
// For a review, a conversion can also show its diff, count what the
// dispatcher did, or run dry: read and convert everything, and create,
// change or remove no file.
class BatchConversion {
public:
    static constexpr std::size_t blockSize = std::size_t{64} * 1024;

    struct Outcome {
        bool converted = false;
        bool interrupted = false;                // a break stopped it; nothing was left behind
        std::string failure;                     // the reason in plain words; empty when converted
        std::optional<ConversionCounts> counts;  // when asked for; after a failure, up to it
        std::string temporary;                   // the whole output, committed to storage, waiting under this name
    };

    struct Review {
        bool dryRun = false;
        std::optional<ProgramDiff::Style> diff;  // the diff's text goes to emitDiff, piece by piece
        std::function<void(std::string_view)> emitDiff;
        bool counts = false;
        // Told, from time to time, how many more blocks were converted and
        // bytes read.
        std::function<void(std::uint64_t blocks, std::uint64_t bytes)> progress;
        // The temporary is left for the caller to commit to storage, with
        // others at once, before it is renamed.
        bool committedByCaller = false;
    };

    BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks);
    BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks, Review review);

    // Converts the named input into the named output. The names are shown
    // in the failure words as they are given.
    Outcome convertFile(const std::string& inputName, const std::string& outputName);
    // The same, up to the rename: a converted file's output is left whole,
    // on storage, under the outcome's temporary name (none for a device
    // written directly, or a dry run), for `replace` or `remove` to finish.
    Outcome convertToTemporary(const std::string& inputName, const std::string& outputName);
    // Gives the waiting output its name; the outcome of the whole.
    Outcome replace(Outcome outcome, const std::string& outputName);
    // Converts what the input handle delivers and writes the program to the
    // output handle; neither is closed.
    Outcome convertStream(int input, int output);

private:
    // Runs the conversion loop from one open file to another; returns the
    // failure in plain words, or an empty text when the whole input was
    // converted and committed.
    // Without an output handle (a dry run) the lines are taken and kept
    // nowhere. The labels name the two sides in the diff.
    Outcome convert(int input, std::optional<int> output, const std::string& inputLabel,
                    const std::string& outputLabel);

    FileSystem& files_;
    ProgramKind kind_;
    const BreakFlag& breaks_;
    Review review_;
};
