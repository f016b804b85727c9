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
// output is buffered. An output file is held for its whole conversion and
// replaced only by a whole one: the program is written to a temporary file
// beside it, given what the user set on the old file, committed to storage,
// and renamed over it, and then the directory is committed; a file that
// fails leaves no new output, and any old file of that name as it was. The
// input is never changed. A break signal stops the conversion between two
// blocks.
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

        // A whole output waiting to take its name: the temporary file that
        // holds it (on storage unless the caller commits it), and the hold
        // on the output, with whether the output was made empty to be held.
        struct Waiting {
            std::string temporary;
            int hold = -1;
            bool created = false;
        };
        std::optional<Waiting> waiting;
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
        // others at once, before it takes its name.
        bool committedByCaller = false;
    };

    BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks);
    BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks, Review review);

    // Converts the named input into the named output. The names are shown
    // in the failure words as they are given.
    Outcome convertFile(const std::string& inputName, const std::string& outputName);
    // The same up to the rename: a converted file's output waits whole in
    // its temporary file, the output still held (none waits for a device
    // written directly, or on a dry run), for `replace` to finish, or
    // `drop` to take back. The directory is the caller's to commit.
    Outcome convertToTemporary(const std::string& inputName, const std::string& outputName);
    // Gives the waiting output its name and ends the hold; the outcome of
    // the whole.
    Outcome replace(Outcome outcome, const std::string& outputName);
    // Removes the waiting output and ends the hold, leaving the old output
    // as it was.
    void drop(Outcome& outcome, const std::string& outputName);
    // Converts what the input handle delivers and writes the program to the
    // output handle; neither is closed.
    Outcome convertStream(int input, int output);

private:
    // Runs the conversion loop from one open file to another, up to but not
    // including the commit. Without an output handle (a dry run) the lines
    // are taken and kept nowhere. The labels name the two sides in the diff.
    Outcome convert(int input, std::optional<int> output, const std::string& inputLabel,
                    const std::string& outputLabel);
    // Writes the program straight into a device.
    Outcome convertToDevice(int input, const std::string& inputLabel, const std::string& outputName);
    // Holds the output, writes the program into a temporary file beside it,
    // gives that what the user set on the old file and commits it; the
    // output waits there for its name. A failure at any step leaves the old
    // output as it was and no temporary file.
    Outcome convertReplacing(int input, const std::string& inputLabel, const std::string& outputName);
    // The outcome once the output is on storage, or the commit's failure.
    Outcome committed(int output, const std::string& outputLabel, Outcome outcome);

    FileSystem& files_;
    ProgramKind kind_;
    const BreakFlag& breaks_;
    Review review_;
};
