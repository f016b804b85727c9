#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/ProgramNumbers.h"
#include "checks/Warning.h"
#include "checks/WarningCheck.h"
#include "checks/WarningOptions.h"
#include "core/ConversionFailure.h"
#include "core/Escaping.h"
#include "core/ProgramKind.h"
#include "engine/BlockRules.h"
#include "engine/BreakFlag.h"
#include "engine/ChunkedConversion.h"
#include "engine/ThreadStarter.h"
#include "io/FileSystem.h"
#include "output/ProgramOutput.h"
#include "review/ConversionCounts.h"
#include "review/DiffSink.h"
#include "review/ProgramDiff.h"

// Batch mode's side of the conversion of whole files: it opens the input
// and the output, has the conversion engine (engine/Conversion) convert one
// into the other, with the same rules and bytes as the dialogue, and tells
// the outcome in words. The input is read in large blocks and the output is
// buffered. An output file is held for its whole conversion and replaced
// only by a whole one: the program is written to a temporary file beside
// it, given what the user set on the old file and committed to storage
// (convertToTemporary), checked against the call's other files
// (checkHeader), and renamed over the output (replace); the directory is
// then the caller's to commit. A file that fails leaves no new output, and
// any old file of that name as it was. The input is never changed. A break
// signal stops the conversion between two blocks.
//
// For a review, a conversion can also show its diff, count what the
// dispatcher did, or run dry: read and convert everything, and create,
// change or remove no file.
class BatchConversion {
public:
    static constexpr std::size_t blockSize = std::size_t{64} * 1024;

    struct Outcome {
        std::optional<ConversionFailure> failure;  // why it stopped; nothing when it converted
        std::string words;                         // the failure in plain words; empty when converted
        // Where in the input the failure stands (a block that cannot be
        // read or converted), as the warnings place theirs; 0 when it has
        // no place there.
        std::uint64_t line = 0;
        std::uint64_t column = 0;
        std::optional<ConversionCounts> counts;  // when asked for; after a failure, up to it
        // The places where the rules change what the control will do, in
        // input order, when asked for; after a failure, up to it.
        std::vector<ProgramWarning> warnings;

        // A whole output waiting to take its name, held meanwhile; nothing
        // stays of it when it goes unnamed.
        std::shared_ptr<ProgramOutput> waiting;
        // The header line still to be checked against the call's other
        // files, in the order of the files.
        std::optional<WarningCheck::Header> header;

        bool converted() const { return !failure; }
        // A break stopped it; nothing was left behind.
        bool interrupted() const { return failure && failure->cause == ConversionFailure::Cause::Interrupted; }
    };

    struct Review {
        bool dryRun = false;
        // Whether a read-only output is replaced (and stays read-only)
        // rather than kept.
        bool replaceReadOnly = false;
        std::optional<ProgramDiff::Style> diff;  // the diff's text goes to diffSink as it is made
        DiffSink* diffSink = nullptr;
        // The diff's file headers in the characters of the stream the diff
        // goes to (its lines are the programs' own bytes); none: UTF-8.
        std::function<std::string(std::string_view)> diffLabelText;
        bool counts = false;
        // The warnings to look for; a file that has one taken as an error
        // is not converted. The headers of the call's files are checked
        // against each other in programNumbers, when there is one.
        std::optional<WarningOptions> warnings;
        ProgramNumbers* programNumbers = nullptr;
        // Told, from time to time, how many more blocks were converted and
        // bytes read.
        std::function<void(std::uint64_t blocks, std::uint64_t bytes)> progress;
        // Who commits the output to storage before it takes its name: the
        // conversion, or its caller, with others at once.
        ProgramOutput::Commit commit = ProgramOutput::Commit::Here;
        // How many threads may convert one large program at once, in
        // chunks; 1 converts every file on the calling thread.
        std::size_t chunkWorkers = 1;
        // The size of those chunks; a program of at least four is cut.
        std::size_t chunkSize = ChunkedConversion::defaultChunkSize;
        // The rules to convert with; nullptr: the dispatcher's.
        const BlockRules* rules = nullptr;
        // What starts those threads, and a batch run's threads that convert
        // the files.
        ThreadStarter* threads = &ThreadStarter::system();
        // The characters the names are shown in, in the words.
        Escaping::NameCharacters names;
    };

    BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks);
    BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks, Review review);

    // Converts the named input up to the rename: a converted file's output
    // waits whole in its temporary file, the output still held (nothing
    // waits for a device written directly, or on a dry run), for `replace`
    // to give it its name. The names are shown in the failure words as they
    // are given. The header is left in the outcome for `checkHeader`, so
    // that the files of a call are checked against each other in their
    // order whatever order they converted in.
    Outcome convertToTemporary(const std::string& inputName, const std::string& outputName);
    // Checks the outcome's header against those of the files before it; a
    // warning taken for an error leaves the output unfinished.
    Outcome checkHeader(Outcome outcome, const std::string& inputName, const std::string& outputName);
    // Gives the waiting output its name and ends the hold; the outcome of
    // the whole.
    Outcome replace(Outcome outcome, const std::string& outputName);
    // The outcome of a failure that came after the conversion, for the
    // output of this name.
    static Outcome failedAfter(const ConversionFailure& failure, const std::string& outputName,
                               std::optional<ConversionCounts> counts, const Escaping::NameCharacters& names = {});
    // Converts what the input handle delivers and writes the program to the
    // output handle; neither is closed.
    Outcome convertStream(int input, int output);

private:
    // What the diff's file headers name: the input's header, made as the
    // input is opened, and the output's name, whose time is taken once the
    // output is open.
    struct DiffSides {
        std::string inputHeader;
        std::string outputName;
    };

    // Has the engine convert the open input into the output, and makes the
    // output ready, or final for a stream, when the whole input converted. Without an
    // output (a dry run) the lines are taken and kept nowhere. The output
    // label names the output in the words; the input label names the input
    // in a warning about another file.
    Outcome convert(int input, ProgramOutput* output, const std::string& outputLabel, const DiffSides& diff,
                    const std::string& inputLabel);
    // The diff's file header for a file: its name and modification time
    // (for a dry run's output, which is never made, the present moment).
    // The identity of an open file; nothing when it cannot be had.
    std::optional<FileSystem::Identity> identityOf(int handle);
    std::string diffHeaderFor(const std::string& name, std::optional<int> handle);

    FileSystem& files_;
    ProgramKind kind_;
    const BreakFlag& breaks_;
    Review review_;
    bool waits_ = false;  // a converted file is left waiting for its name, and its header for its turn
};
