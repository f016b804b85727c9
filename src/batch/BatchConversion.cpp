#include "batch/BatchConversion.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <optional>

#include "batch/ChunkedConversion.h"
#include "batch/ConversionReview.h"
#include "batch/DiffHeader.h"
#include "batch/ShownName.h"
#include "errors/RunError.h"
#include "files/LineReader.h"
#include "files/ProgramInput.h"
#include "session/BlockTranslation.h"
#include "session/BufferedLineWriter.h"
#include "session/ConversionFailure.h"
#include "session/ConversionLoop.h"
#include "session/ProgramOutput.h"
#include "session/RunState.h"
#include "translation/WarningCheck.h"

namespace {

using Cause = ConversionFailure::Cause;

class BatchSteps final : public BlockSteps {
public:
    BatchSteps(const BreakFlag& breaks, ConversionReview* review, const LineReader& reader)
        : breaks_(breaks), review_(review), reader_(reader) {}
    void beforeBlock(std::string_view, const RunState&) override {
        if (breaks_.isSet()) throw ConversionFailed(ConversionFailure::interrupted());
        if (review_ != nullptr) review_->startBlock();
    }
    void afterBlock(std::string_view block, BlockRule rule, const RunState&) override {
        if (review_ != nullptr) review_->endBlock(block, rule, reader_.endedInsideLine());
    }

private:
    const BreakFlag& breaks_;
    ConversionReview* review_;
    const LineReader& reader_;
};

// Takes the lines of a dry run and keeps none.
class DiscardingLineWriter final : public LineWriter {
public:
    void writeLine(std::string_view) override {}
};

// Why a block of the run could not be converted, with its line number.
std::string wordsForBlock(const ConversionFailure& failure) {
    const std::string line = std::to_string(failure.line);
    if (failure.cause == Cause::LineTooLong) {
        std::string words = "line " + line + " is longer than 255 bytes";
        // A file whose lines end with LF alone reads as one long line.
        if (failure.block.find('\n') != std::string::npos) words += " (its lines end with LF alone, not CR LF)";
        return words;
    }
    if (failure.rule == BlockRule::Header) {
        std::string words = "a header block that cannot be translated at line " + line;
        if (failure.number == ErrorNumber::IllegalArgument) words += " (it needs three commas)";
        if (failure.number == ErrorNumber::Overflow) words += " (its program number does not fit a subprogram)";
        return words;
    }
    return "a block that cannot be converted at line " + line + " (error " + std::to_string(failure.number) + ")";
}

// The cause of a failure as batch mode says it; `output` names the output
// as shown.
std::string wordsForCause(const ConversionFailure& failure, const std::string& output) {
    const std::string file(failure.file.words);
    switch (failure.cause) {
        case Cause::OpenInput: return std::string(failure.file.words);
        case Cause::OutputIsInput: return "the output would overwrite the input";
        case Cause::ReadInput: return "read error: " + file;
        case Cause::InputChanged: return "the input changed while it was read";
        case Cause::CreateOutput: return "cannot create " + output + ": " + file;
        case Cause::WriteOutput: return "cannot write " + output + ": " + file;
        case Cause::OutOfMemory: return "out of memory";
        case Cause::Interrupted: return "interrupted";
        case Cause::Warnings: return "all warnings being treated as errors";
        case Cause::LineTooLong:
        case Cause::Block: break;
    }
    return wordsForBlock(failure);
}

std::string wordsFor(const ConversionFailure& failure, const std::string& output) {
    std::string words = wordsForCause(failure, output);
    if (failure.laterWrite.number != 0) {
        words += "; cannot write " + output + ": " + std::string(failure.laterWrite.words);
    }
    return words;
}

// The bytes the reader left behind the byte 26 that ended the data: the
// conversion never sees them, the diff shows them (`review`, when it is
// shown), and the check tells whether a program was cut off there: whether
// more than blanks, line ends and bytes 26 stand behind it. A break stops
// the reading, as it stops the conversion.
bool readPastTheEnd(const LineReader& reader, const LineReader::BlockSource& source, ConversionReview* review,
                    const BreakFlag& breaks) {
    bool cut = false;
    auto take = [&](std::string_view bytes) {
        if (review != nullptr) review->addUnread(bytes);
        cut = cut || bytes.find_first_not_of(std::string_view(" \t\r\n\x1a")) != std::string_view::npos;
    };
    const std::string_view unread = reader.unreadBytes();
    take(unread);
    if (reader.sourceUsedUp()) return cut;
    std::string rest(BatchConversion::blockSize, '\0');
    // Without a diff the check needs no more than the first thing behind it.
    while ((review != nullptr || !cut) && !breaks.isSet()) {
        const std::size_t got = source(rest.data(), rest.size());
        take(std::string_view(rest.data(), got));
        if (got < rest.size()) break;
    }
    return cut;
}

BatchConversion::Outcome outcomeOf(std::optional<ConversionFailure> failure, const std::string& output,
                                   std::optional<ConversionCounts> counts = {},
                                   std::vector<ProgramWarning> warnings = {}) {
    std::string words = failure ? wordsFor(*failure, output) : std::string();
    return {std::move(failure), std::move(words), counts, std::move(warnings), {}, {}};
}

}  // namespace

BatchConversion::BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks)
    : BatchConversion(files, kind, breaks, Review{}) {}

BatchConversion::BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks, Review review)
    : files_(files), kind_(kind), breaks_(breaks), review_(std::move(review)) {}

BatchConversion::Outcome BatchConversion::convertFile(const std::string& inputName, const std::string& outputName) {
    return convertNamed(inputName, outputName, false);
}

BatchConversion::Outcome BatchConversion::convertToTemporary(const std::string& inputName,
                                                             const std::string& outputName) {
    return convertNamed(inputName, outputName, true);
}

BatchConversion::Outcome BatchConversion::checkHeader(Outcome outcome, const std::string& inputName,
                                                      const std::string& outputName) {
    if (!outcome.header || review_.programNumbers == nullptr) return outcome;
    const WarningCheck::Header header = *outcome.header;
    outcome.header.reset();
    std::optional<ProgramWarning> same = review_.programNumbers->claim(ShownName::of(inputName), header);
    if (!same || !review_.warnings->reports(same->warning)) return outcome;
    outcome.warnings.push_back(std::move(*same));
    if (!review_.warnings->asErrors || !outcome.converted()) return outcome;
    // Warnings taken for errors leave the output unfinished, and so as it was.
    outcome.waiting.reset();
    return outcomeOf(ConversionFailure{Cause::Warnings, {}, 0, {}, 0, {}, {}}, ShownName::of(outputName),
                     outcome.counts, std::move(outcome.warnings));
}

BatchConversion::Outcome BatchConversion::replace(Outcome outcome, const std::string& outputName) {
    if (!outcome.waiting) return outcome;
    std::optional<ConversionFailure> failure = outcome.waiting->takeName();
    // An output that could not take its name goes with its temporary file.
    outcome.waiting.reset();
    if (!failure) return outcome;
    return outcomeOf(std::move(failure), ShownName::of(outputName), outcome.counts, std::move(outcome.warnings));
}

BatchConversion::Outcome BatchConversion::failedAfter(const ConversionFailure& failure, const std::string& outputName,
                                                      std::optional<ConversionCounts> counts) {
    return outcomeOf(failure, ShownName::of(outputName), counts);
}

BatchConversion::Outcome BatchConversion::convertNamed(const std::string& inputName, const std::string& outputName,
                                                       bool waits) {
    waits_ = waits;
    const FileSystem::Opened input = files_.openForReading(inputName);
    if (input.failed()) return outcomeOf(ConversionFailure::ofFile(Cause::OpenInput, input.error), {});
    const int inputHandle = input.handle;
    const std::string shownOutput = ShownName::of(outputName);

    // A device (/dev/null) is written directly; a regular file or a new
    // name gets a temporary file that replaces it only once it is whole.
    const std::optional<FileSystem::Status> existing = files_.status(outputName);
    const bool direct = existing && existing->kind == FileSystem::Kind::CharacterDevice;
    if (existing && !direct && existing->kind != FileSystem::Kind::Regular) {
        // A named pipe or a socket would wait for a reader, and a rename
        // would put a file in its place.
        files_.close(inputHandle);
        const bool isDirectory = existing->kind == FileSystem::Kind::Directory;
        const FileSystem::FileError refusal{ErrorNumber::PathFileAccessError,
                                            isDirectory ? "is a directory" : "not a regular file"};
        return outcomeOf(ConversionFailure::ofFile(Cause::CreateOutput, refusal), shownOutput);
    }
    const DiffSides diff{diffHeaderFor(inputName, inputHandle), outputName};
    Outcome outcome;
    if (review_.dryRun) {
        outcome = convert(inputHandle, nullptr, shownOutput, diff, ShownName::of(inputName));
    } else {
        using Policy = ProgramOutput::Policy;
        const Policy policy = direct ? Policy::WriteDevice : existing ? Policy::ReplaceFile : Policy::CreateFile;
        auto output = std::make_shared<ProgramOutput>(files_, outputName, policy);
        outcome = convert(inputHandle, output.get(), shownOutput, diff, ShownName::of(inputName));
        if (waits && !direct && outcome.converted()) outcome.waiting = std::move(output);
    }
    files_.close(inputHandle);
    return outcome;
}

BatchConversion::Outcome BatchConversion::convertStream(int input, int output) {
    const std::optional<FileSystem::Status> in = files_.status(input);
    const std::optional<FileSystem::Status> out = files_.status(output);
    if (in && out && in->kind == FileSystem::Kind::Regular && in->identity == out->identity) {
        return outcomeOf(ConversionFailure{Cause::OutputIsInput, {}, 0, {}, ErrorNumber::FileAlreadyOpen, {}, {}}, {});
    }
    // Standard input has no diff: its program is standard output.
    const DiffSides noDiff{"-", "-"};
    if (review_.dryRun) return convert(input, nullptr, "standard output", noDiff, "standard input");
    ProgramOutput stream(files_, output);
    return convert(input, &stream, "standard output", noDiff, "standard input");
}

std::string BatchConversion::diffHeaderFor(const std::string& name, std::optional<int> handle) {
    if (!review_.diff) return {};
    std::int64_t modified =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    if (handle) {
        const std::optional<FileSystem::Status> status = files_.status(*handle);
        if (status) modified = status->modified;
    }
    return DiffHeader::label(name, modified);
}

BatchConversion::Outcome BatchConversion::convert(int input, ProgramOutput* output, const std::string& outputLabel,
                                                  const DiffSides& diff, const std::string& inputLabel) {
    if (output != nullptr) {
        if (std::optional<ConversionFailure> refused = output->open())
            return outcomeOf(std::move(refused), outputLabel);
    }
    ProgramInput program(files_, input);
    RunState state;
    state.translation.kind = kind_;
    std::optional<BufferedLineWriter> writer;
    DiscardingLineWriter discarding;
    LineWriter* programLines = &discarding;
    if (output != nullptr) programLines = &writer.emplace(files_, output->handle());
    std::optional<ConversionReview> review;
    if (review_.diff || review_.counts) {
        const std::optional<int> outputHandle = output != nullptr ? std::optional<int>(output->handle()) : std::nullopt;
        review.emplace(*programLines, review_.diff,
                       ConversionReview::Labels{diff.inputHeader, diffHeaderFor(diff.outputName, outputHandle)},
                       review_.emitDiff);
    }
    BlockTranslation translation(review ? review->writer() : *programLines);
    std::optional<WarningCheck> check;
    if (review_.warnings) {
        check.emplace(kind_);
        translation.observe(&*check);
    }
    // The warnings asked for, in input order.
    auto warned = [&]() {
        std::vector<ProgramWarning> warnings;
        if (!check) return warnings;
        for (const ProgramWarning& warning : check->warnings()) {
            if (review_.warnings->reports(warning.warning)) warnings.push_back(warning);
        }
        return warnings;
    };
    // What the review gathered, also when the conversion fails part of the
    // way: the diff shows the blocks converted before the failure.
    auto reviewed = [&]() -> std::optional<ConversionCounts> {
        if (!review) return std::nullopt;
        review->finish();
        if (!review_.counts) return std::nullopt;
        return review->counts();
    };

    // Every block is filled as far as the data go, since the reader takes
    // a short block for the end of the data and a pipe delivers in pieces.
    // The blocks converted since the progress was last told.
    std::uint64_t blocksBefore = 0;
    auto tellProgress = [&](std::uint64_t bytes) {
        if (!review_.progress) return;
        review_.progress(state.linesRead - blocksBefore, bytes);
        blocksBefore = state.linesRead;
    };
    auto fromFile = [this, input, &tellProgress](char* into, std::size_t capacity) -> std::size_t {
        std::size_t got = 0;
        while (got < capacity) {
            const FileSystem::Transferred count = files_.read(input, into + got, capacity - got);
            if (count.failed()) throw ConversionFailed(ConversionFailure::ofFile(Cause::ReadInput, count.error));
            if (count.bytes == 0) break;
            got += count.bytes;
        }
        tellProgress(got);
        return got;
    };
    // A large program may go through in chunks on several threads first:
    // the line reader then takes the rest, beginning with the bytes read
    // but not converted. Only an output that a failure leaves unmade may
    // be written so: a device or a stream still gets the lines before a
    // failure, as they were converted.
    const bool replaces = output == nullptr || output->madeOnlyWhole();
    const bool inChunks = replaces && review_.chunkWorkers > 1 && program.isRegular() &&
                          program.sizeToGoBy() != LineReader::unknownSize &&
                          program.sizeToGoBy() / 4 >= review_.chunkSize;
    ChunkedConversion::Rest rest;
    std::size_t restTaken = 0;
    auto source = [&rest, &restTaken, &fromFile](char* into, std::size_t capacity) -> std::size_t {
        const std::size_t fromRest = std::min(capacity, rest.bytes.size() - restTaken);
        rest.bytes.copy(into, fromRest, restTaken);
        restTaken += fromRest;
        if (fromRest == capacity || rest.sourceUsedUp) return fromRest;
        return fromRest + fromFile(into + fromRest, capacity - fromRest);
    };

    std::optional<ConversionFailure> failure;
    try {
        if (inChunks) {
            ChunkedConversion chunks(kind_, breaks_, review_.chunkWorkers, review_.chunkSize, *review_.threads);
            rest = chunks.convert(fromFile, {translation, check ? &*check : nullptr, writer ? &*writer : nullptr, state,
                                             review ? &*review : nullptr});
        }
        const std::uint64_t size = program.sizeToGoBy();
        // A file that grew while its chunks were read is found changed at the end.
        const std::uint64_t left =
            size == LineReader::unknownSize ? size : size - std::min<std::uint64_t>(size, rest.converted);
        LineReader reader(source, blockSize, left);
        BatchSteps steps(breaks_, review ? &*review : nullptr, reader);
        reader.start();
        ConversionLoop::convert(reader, translation, steps, state);
        tellProgress(0);
        if (check || (review && review->showsDiff())) {
            const bool cutByCtrlZ =
                readPastTheEnd(reader, source, review && review->showsDiff() ? &*review : nullptr, breaks_);
            if (check) check->finishProgram(cutByCtrlZ, reader.endedInsideLine());
        }
        if (writer) writer->flush();
    } catch (const ConversionFailed& failed) {
        failure = failed.failure();
    } catch (const RunError& error) {
        // What the reader raised: a block longer than 255 bytes, which has
        // not been counted yet.
        failure = ConversionFailure::ofReading(error.number(), state.linesRead, state.currentBlock);
    } catch (const std::bad_alloc&) {
        failure = ConversionFailure::outOfMemory();
    }
    // A wait for the input that a break signal ended, or whatever else
    // failed once a break came, is the break.
    if (failure && failure->cause != Cause::OutOfMemory && breaks_.isSet()) failure->cause = Cause::Interrupted;
    std::optional<ConversionCounts> counts = reviewed();
    // A break that came while the diff's last part was shown stops the file
    // as one between two blocks does.
    if (!failure && breaks_.isSet()) failure = ConversionFailure::interrupted();
    if (failure) {
        if (failure->cause == Cause::Interrupted) return outcomeOf(std::move(failure), outputLabel);
        // The lines converted before the failure still reach a stream.
        if (writer && failure->cause != Cause::WriteOutput) {
            try {
                writer->flush();
            } catch (const ConversionFailed& failed) {
                failure->laterWrite = failed.failure().file;
            }
        }
        return outcomeOf(std::move(failure), outputLabel, counts, warned());
    }

    // A file that changed while it was read gave another program than
    // either its old or its new content.
    if (program.changed()) {
        return outcomeOf(ConversionFailure{Cause::InputChanged, {}, 0, {}, ErrorNumber::InputPastEnd, {}, {}},
                         outputLabel, counts);
    }
    std::vector<ProgramWarning> warnings = warned();
    // A header waits for its turn when the files convert out of order.
    std::optional<WarningCheck::Header> header;
    if (check && check->header() && review_.programNumbers != nullptr) {
        if (waits_) {
            header = *check->header();
        } else {
            std::optional<ProgramWarning> same = review_.programNumbers->claim(inputLabel, *check->header());
            if (same && review_.warnings->reports(same->warning)) warnings.push_back(std::move(*same));
        }
    }
    // Warnings taken for errors leave the output unfinished, and so as it was.
    if (review_.warnings && review_.warnings->asErrors && !warnings.empty()) {
        return outcomeOf(ConversionFailure{Cause::Warnings, {}, 0, {}, 0, {}, {}}, outputLabel, counts,
                         std::move(warnings));
    }
    if (output != nullptr) failure = waits_ ? output->ready(review_.commit) : output->finish();
    Outcome outcome = outcomeOf(std::move(failure), outputLabel, counts, std::move(warnings));
    if (outcome.converted()) outcome.header = std::move(header);
    return outcome;
}
