#include "batch/BatchConversion.h"

#include <new>
#include <optional>

#include "batch/ConversionReview.h"
#include "batch/ShownName.h"
#include "errors/RunError.h"
#include "files/LineReader.h"
#include "session/BlockTranslation.h"
#include "session/BufferedLineWriter.h"
#include "session/ConversionLoop.h"
#include "session/RunState.h"

namespace {

// Thrown between two blocks when a break signal has come.
struct Interrupted {};

class BatchSteps final : public BlockSteps {
public:
    BatchSteps(const BreakFlag& breaks, ConversionReview* review) : breaks_(breaks), review_(review) {}
    void beforeBlock(std::string_view block, const RunState&) override {
        if (breaks_.isSet()) throw Interrupted{};
        block_ = block;
        if (review_ != nullptr) review_->startBlock();
    }
    void afterBlock(std::string_view block, BlockRule rule, const RunState&) override {
        if (review_ != nullptr) review_->endBlock(block, rule);
    }

    // The block being handled, where it stands in the reader's buffer.
    std::string_view block() const { return block_; }

private:
    const BreakFlag& breaks_;
    ConversionReview* review_;
    std::string_view block_;
};

// Takes the lines of a dry run and keeps none.
class DiscardingLineWriter final : public LineWriter {
public:
    void writeLine(std::string_view) override {}
};

// Why a block of the run could not be converted, with its line number.
std::string wordsForBlock(int number, std::string_view block, std::uint64_t lineNumber) {
    const std::string line = std::to_string(lineNumber);
    if (number == ErrorNumber::LineTooLong) {
        std::string words = "line " + line + " is longer than 255 bytes";
        // A file whose lines end with LF alone reads as one long line.
        if (block.find('\n') != std::string_view::npos) words += " (its lines end with LF alone, not CR LF)";
        return words;
    }
    if (block.find("DFS") != std::string_view::npos) {
        std::string words = "a header block that cannot be translated at line " + line;
        if (number == ErrorNumber::IllegalArgument) words += " (it needs three commas)";
        if (number == ErrorNumber::Overflow) words += " (its program number does not fit a subprogram)";
        return words;
    }
    return "a block that cannot be converted at line " + line + " (error " + std::to_string(number) + ")";
}

BatchConversion::Outcome failed(std::string words, std::optional<ConversionCounts> counts = {}) {
    return {false, false, std::move(words), counts, {}};
}

// Only a regular file has a size to go by, and only when it is not 0
// (a file of /proc reports 0 whatever it holds).
std::uint64_t sizeToGoBy(const std::optional<FileSystem::Status>& status) {
    if (!status || status->kind != FileSystem::Kind::Regular || status->size == 0) return LineReader::unknownSize;
    return status->size;
}

}  // namespace

BatchConversion::BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks)
    : BatchConversion(files, kind, breaks, Review{}) {}

BatchConversion::BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks, Review review)
    : files_(files), kind_(kind), breaks_(breaks), review_(std::move(review)) {}

BatchConversion::Outcome BatchConversion::convertFile(const std::string& inputName, const std::string& outputName) {
    Outcome outcome = replace(convertToTemporary(inputName, outputName), outputName);
    if (!outcome.converted || review_.dryRun) return outcome;
    // The new name is on storage before the report line says the file is there.
    const FileSystem::Result directory = files_.commitDirectory(outputName);
    if (directory.failed()) {
        return failed("cannot write " + ShownName::of(outputName) + ": " + std::string(directory.error.words),
                      outcome.counts);
    }
    return outcome;
}

BatchConversion::Outcome BatchConversion::replace(Outcome outcome, const std::string& outputName) {
    if (!outcome.waiting) return outcome;
    const Outcome::Waiting waiting = *outcome.waiting;
    outcome.waiting.reset();
    const FileSystem::Result renamed = files_.replace(waiting.hold, waiting.temporary, outputName);
    if (!renamed.failed()) return outcome;
    files_.remove(waiting.temporary);
    if (waiting.created) files_.remove(outputName);
    return failed("cannot create " + ShownName::of(outputName) + ": " + std::string(renamed.error.words),
                  outcome.counts);
}

void BatchConversion::drop(Outcome& outcome, const std::string& outputName) {
    if (!outcome.waiting) return;
    files_.remove(outcome.waiting->temporary);
    if (outcome.waiting->created) files_.remove(outputName);
    files_.close(outcome.waiting->hold);
    outcome.waiting.reset();
}

BatchConversion::Outcome BatchConversion::convertToTemporary(const std::string& inputName,
                                                             const std::string& outputName) {
    const FileSystem::Result input = files_.openForReading(inputName);
    if (input.failed()) return failed(std::string(input.error.words));
    const int inputHandle = static_cast<int>(input.value);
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
        return failed("cannot create " + shownOutput + ": " + (isDirectory ? "is a directory" : "not a regular file"));
    }
    Outcome outcome;
    if (review_.dryRun) {
        outcome = convert(inputHandle, std::nullopt, ShownName::of(inputName), shownOutput);
    } else if (direct) {
        outcome = convertToDevice(inputHandle, ShownName::of(inputName), outputName);
    } else {
        outcome = convertReplacing(inputHandle, ShownName::of(inputName), outputName);
    }
    files_.close(inputHandle);
    return outcome;
}

BatchConversion::Outcome BatchConversion::convertToDevice(int input, const std::string& inputLabel,
                                                          const std::string& outputName) {
    const std::string shownOutput = ShownName::of(outputName);
    const FileSystem::Result output = files_.openForWriting(outputName);
    if (output.failed()) return failed("cannot create " + shownOutput + ": " + std::string(output.error.words));
    const int handle = static_cast<int>(output.value);
    Outcome outcome = convert(input, handle, inputLabel, shownOutput);
    if (outcome.converted) outcome = committed(handle, shownOutput, std::move(outcome));
    files_.close(handle);
    return outcome;
}

BatchConversion::Outcome BatchConversion::convertReplacing(int input, const std::string& inputLabel,
                                                           const std::string& outputName) {
    const std::string shownOutput = ShownName::of(outputName);
    const std::string cannotCreate = "cannot create " + shownOutput + ": ";
    // The output is held for the whole conversion, so that no other
    // conversion writes it meanwhile; a missing one is made empty to be held.
    bool created = false;
    const FileSystem::Result held = files_.holdOutput(outputName, created);
    if (held.failed()) return failed(cannotCreate + std::string(held.error.words));
    const int hold = static_cast<int>(held.value);
    auto letGo = [&]() {
        if (created) files_.remove(outputName);
        files_.close(hold);
    };

    std::string temporaryName;
    const FileSystem::Result temporary = files_.createTemporary(outputName, temporaryName);
    if (temporary.failed()) {
        letGo();
        return failed(cannotCreate + std::string(temporary.error.words));
    }
    const int handle = static_cast<int>(temporary.value);
    Outcome outcome = convert(input, handle, inputLabel, shownOutput);
    // What the user set on the old file goes to the new one before it is
    // committed, so that the commit takes it to storage too.
    if (outcome.converted && !created) {
        const FileSystem::Result copied = files_.copyMetadata(hold, handle);
        if (copied.failed()) outcome = failed(cannotCreate + std::string(copied.error.words), outcome.counts);
    }
    if (outcome.converted && !review_.committedByCaller) outcome = committed(handle, shownOutput, std::move(outcome));
    files_.close(handle);
    if (!outcome.converted) {
        files_.remove(temporaryName);
        letGo();
        return outcome;
    }
    outcome.waiting = Outcome::Waiting{temporaryName, hold, created};
    return outcome;
}

BatchConversion::Outcome BatchConversion::committed(int output, const std::string& outputLabel, Outcome outcome) {
    // On storage before the report line says the file is there.
    const FileSystem::Result commit = files_.commit(output);
    if (!commit.failed()) return outcome;
    return failed("cannot write " + outputLabel + ": " + std::string(commit.error.words), outcome.counts);
}

BatchConversion::Outcome BatchConversion::convertStream(int input, int output) {
    const std::optional<FileSystem::Status> in = files_.status(input);
    const std::optional<FileSystem::Status> out = files_.status(output);
    if (in && out && in->kind == FileSystem::Kind::Regular && in->identity == out->identity) {
        return failed("the output would overwrite the input");
    }
    if (review_.dryRun) return convert(input, std::nullopt, "standard input", "standard output");
    Outcome outcome = convert(input, output, "standard input", "standard output");
    if (!outcome.converted) return outcome;
    return committed(output, "standard output", std::move(outcome));
}

BatchConversion::Outcome BatchConversion::convert(int input, std::optional<int> output, const std::string& inputLabel,
                                                  const std::string& outputLabel) {
    const std::optional<FileSystem::Status> inputBefore = files_.status(input);
    RunState state;
    state.translation.kind = kind_;
    std::optional<BufferedLineWriter> writer;
    DiscardingLineWriter discarding;
    LineWriter* programLines = &discarding;
    if (output) programLines = &writer.emplace(files_, *output);
    std::optional<ConversionReview> review;
    if (review_.diff || review_.counts) {
        review.emplace(*programLines, review_.diff, ConversionReview::Labels{inputLabel, outputLabel},
                       review_.emitDiff);
    }
    BlockTranslation translation(review ? review->writer() : *programLines);
    BatchSteps steps(breaks_, review ? &*review : nullptr);
    // What the review gathered, also when the conversion fails part of the
    // way: the diff shows the blocks converted before the failure.
    auto reviewed = [&]() -> std::optional<ConversionCounts> {
        if (!review) return std::nullopt;
        review->finish();
        if (!review_.counts) return std::nullopt;
        return review->counts();
    };

    FileSystem::FileError readFailure;
    // The blocks converted since the last report of the progress.
    std::uint64_t blocksBefore = 0;
    auto reportProgress = [&](std::uint64_t bytes) {
        if (!review_.progress) return;
        review_.progress(state.linesRead - blocksBefore, bytes);
        blocksBefore = state.linesRead;
    };
    // Every block is filled as far as the data go, since the reader takes
    // a short block for the end of the data and a pipe delivers in pieces.
    auto source = [this, input, &readFailure, &reportProgress](char* into, std::size_t capacity) -> std::size_t {
        std::size_t got = 0;
        while (got < capacity) {
            const FileSystem::Result count = files_.read(input, into + got, capacity - got);
            if (count.failed()) {
                readFailure = count.error;
                raiseRunError(count.error.number);
            }
            if (count.value == 0) break;
            got += static_cast<std::size_t>(count.value);
        }
        reportProgress(got);
        return got;
    };
    LineReader reader(source, blockSize, sizeToGoBy(inputBefore));

    const std::string writeFailed = "cannot write " + outputLabel + ": ";
    std::string failure;
    try {
        reader.start();
        ConversionLoop::convert(reader, translation, steps, state);
        reportProgress(0);
        if (writer) writer->flush();
    } catch (const Interrupted&) {
        return {false, true, "interrupted", {}, {}};
    } catch (const RunError& error) {
        // A wait for the input that a break signal ended is the break.
        if (breaks_.isSet()) return {false, true, "interrupted", {}, {}};
        if (readFailure.number != 0) {
            failure = "read error: " + std::string(readFailure.words);
        } else if (writer && writer->failure().number != 0) {
            failure = writeFailed + std::string(writer->failure().words);
        } else {
            // A block that fails while it is read (longer than 255 bytes)
            // has not been counted yet.
            const bool duringRead = error.number() == ErrorNumber::LineTooLong;
            failure = duringRead ? wordsForBlock(error.number(), state.currentBlock, state.linesRead + 1)
                                 : wordsForBlock(error.number(), steps.block(), state.linesRead);
        }
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    }
    std::optional<ConversionCounts> counts = reviewed();
    if (!failure.empty()) {
        // The lines converted before the failure still reach a stream.
        if (writer && writer->failure().number == 0) {
            try {
                writer->flush();
            } catch (const RunError&) {
                failure += "; " + writeFailed + std::string(writer->failure().words);
            }
        }
        return failed(std::move(failure), counts);
    }

    // A file that changed while it was read gave another program than
    // either its old or its new content. (A pipe changes as it is written;
    // it ends where its data end.)
    const bool isFile = inputBefore && inputBefore->kind == FileSystem::Kind::Regular;
    if (isFile && files_.status(input) != inputBefore) {
        return failed("the input changed while it was read", counts);
    }
    return {true, false, {}, counts, {}};
}
