#include "engine/BatchConversion.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <optional>

#include "checks/WarningCheck.h"
#include "core/ConversionFailure.h"
#include "core/Escaping.h"
#include "core/RunError.h"
#include "engine/Conversion.h"
#include "engine/ConversionOutput.h"
#include "engine/RunState.h"
#include "io/ProgramInput.h"
#include "output/BufferedLineWriter.h"
#include "output/ProgramOutput.h"
#include "review/ConversionReview.h"
#include "review/DiffHeader.h"

namespace {

using Cause = ConversionFailure::Cause;

// The program's lines into the output, buffered by the output itself; a
// failure leaves the file unmade unless it is a device or a stream.
class FileLines final : public ConversionOutput {
public:
    explicit FileLines(ProgramOutput& output) : writer_(output.lines()), madeOnlyWhole_(output.madeOnlyWhole()) {}
    LineWriter& lines() override { return writer_; }
    bool madeOnlyWhole() const override { return madeOnlyWhole_; }
    BufferedLineWriter* wholeChunks() override { return &writer_; }
    void flush() override { writer_.flush(); }

private:
    BufferedLineWriter& writer_;
    bool madeOnlyWhole_;
};

// Takes the lines of a dry run and keeps none.
class DryRunLines final : public ConversionOutput, LineWriter {
public:
    LineWriter& lines() override { return *this; }
    bool madeOnlyWhole() const override { return true; }
    void writeLine(std::string_view) override {}
};

// Why a block of the run could not be converted; its place goes beside.
std::string wordsForBlock(const ConversionFailure& failure) {
    if (failure.cause == Cause::LineTooLong) return "the block is longer than 255 bytes";
    if (failure.rule == BlockRule::Header) {
        std::string words = "a header block that cannot be translated";
        if (failure.number == ErrorNumber::IllegalArgument) words += " (it needs three commas)";
        if (failure.number == ErrorNumber::Overflow) words += " (its program number does not fit a subprogram)";
        return words;
    }
    return "a block that cannot be converted (error " + std::to_string(failure.number) + ")";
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
        case Cause::ReadOnlyOutput: return "cannot replace " + output + ": it is read-only";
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

BatchConversion::Outcome outcomeOf(std::optional<ConversionFailure> failure, const std::string& output,
                                   std::optional<ConversionCounts> counts = {},
                                   std::vector<ProgramWarning> warnings = {}) {
    std::string words = failure ? wordsFor(*failure, output) : std::string();
    const bool placed = failure && (failure->cause == Cause::Block || failure->cause == Cause::LineTooLong);
    const std::uint64_t line = placed ? failure->line : 0;
    const std::uint64_t column = placed ? failure->column : 0;
    return {std::move(failure), std::move(words), line, column, counts, std::move(warnings), {}, {}};
}

// A file that failed by its warnings taken as errors, said as compilers
// say it: "all" under -Werror, "some" when only -Werror=NAME took them.
BatchConversion::Outcome failedByWarnings(const WarningOptions& options, const std::string& output,
                                          std::optional<ConversionCounts> counts,
                                          std::vector<ProgramWarning> warnings) {
    BatchConversion::Outcome outcome =
        outcomeOf(ConversionFailure{Cause::Warnings, {}, 0, {}, 0, {}, {}}, output, counts, std::move(warnings));
    if (!options.asErrors) outcome.words = "some warnings being treated as errors";
    return outcome;
}

}  // namespace

BatchConversion::BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks)
    : BatchConversion(files, kind, breaks, Review{}) {}

BatchConversion::BatchConversion(FileSystem& files, ProgramKind kind, const BreakFlag& breaks, Review review)
    : files_(files), kind_(kind), breaks_(breaks), review_(std::move(review)) {}

BatchConversion::Outcome BatchConversion::checkHeader(Outcome outcome, const std::string& inputName,
                                                      const std::string& outputName) {
    if (!outcome.header || review_.programNumbers == nullptr) return outcome;
    const WarningCheck::Header header = *outcome.header;
    outcome.header.reset();
    std::optional<ProgramWarning> same = review_.programNumbers->claim(inputName, header);
    if (!same || !review_.warnings->reports(same->warning)) return outcome;
    // In its place among the file's warnings, which are in the order of their places.
    const bool fails = review_.warnings->failsWith(same->warning);
    const auto place =
        std::upper_bound(outcome.warnings.begin(), outcome.warnings.end(), *same, ProgramWarning::before);
    outcome.warnings.insert(place, std::move(*same));
    if (!fails || !outcome.converted()) return outcome;
    // Warnings taken for errors leave the output unfinished, and so as it was.
    outcome.waiting.reset();
    return failedByWarnings(*review_.warnings, Escaping::shownName(outputName, review_.names), outcome.counts,
                            std::move(outcome.warnings));
}

BatchConversion::Outcome BatchConversion::replace(Outcome outcome, const std::string& outputName) {
    if (!outcome.waiting) return outcome;
    std::optional<ConversionFailure> failure = outcome.waiting->takeName();
    // An output that could not take its name goes with its temporary file.
    outcome.waiting.reset();
    if (!failure) return outcome;
    return outcomeOf(std::move(failure), Escaping::shownName(outputName, review_.names), outcome.counts,
                     std::move(outcome.warnings));
}

BatchConversion::Outcome BatchConversion::failedAfter(const ConversionFailure& failure, const std::string& outputName,
                                                      std::optional<ConversionCounts> counts,
                                                      const Escaping::NameCharacters& names) {
    return outcomeOf(failure, Escaping::shownName(outputName, names), counts);
}

BatchConversion::Outcome BatchConversion::convertToTemporary(const std::string& inputName,
                                                             const std::string& outputName) {
    waits_ = true;
    const FileSystem::Opened input = files_.openForReading(inputName);
    if (input.failed()) return outcomeOf(ConversionFailure::ofFile(Cause::OpenInput, input.error), {});
    const int inputHandle = input.handle;
    const std::string shownOutput = Escaping::shownName(outputName, review_.names);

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
        outcome = convert(inputHandle, nullptr, shownOutput, diff, Escaping::shownName(inputName, review_.names));
    } else {
        using Policy = ProgramOutput::Policy;
        const Policy policy = direct ? Policy::WriteDevice : existing ? Policy::ReplaceFile : Policy::CreateFile;
        auto output = std::make_shared<ProgramOutput>(files_, outputName, policy);
        if (review_.replaceReadOnly) output->replaceReadOnly();
        outcome = convert(inputHandle, output.get(), shownOutput, diff, Escaping::shownName(inputName, review_.names));
        if (!direct && outcome.converted()) outcome.waiting = std::move(output);
    }
    files_.close(inputHandle);
    return outcome;
}

BatchConversion::Outcome BatchConversion::convertStream(int input, int output) {
    waits_ = false;
    // Standard input has no diff: its program is standard output.
    const DiffSides noDiff{"-", "-"};
    ProgramOutput stream(files_, output);
    if (review_.dryRun) {
        // A dry run opens no output, yet refuses the input as its own
        // output all the same.
        if (std::optional<ConversionFailure> refused = stream.refusesInput(identityOf(input)))
            return outcomeOf(std::move(refused), {});
        return convert(input, nullptr, "standard output", noDiff, "standard input");
    }
    return convert(input, &stream, "standard output", noDiff, "standard input");
}

std::optional<FileSystem::Identity> BatchConversion::identityOf(int handle) {
    const std::optional<FileSystem::Status> status = files_.status(handle);
    if (!status) return std::nullopt;
    return status->identity;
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
    std::string label = DiffHeader::label(name, modified);
    return review_.diffLabelText ? review_.diffLabelText(label) : label;
}

BatchConversion::Outcome BatchConversion::convert(int input, ProgramOutput* output, const std::string& outputLabel,
                                                  const DiffSides& diff, const std::string& inputLabel) {
    if (output != nullptr) {
        if (std::optional<ConversionFailure> refused = output->open(identityOf(input)))
            return outcomeOf(std::move(refused), outputLabel);
    }
    ProgramInput program(files_, input);
    RunState state;
    state.translation.kind = kind_;
    std::optional<FileLines> fileLines;
    DryRunLines dryRun;
    ConversionOutput& lines = output != nullptr ? static_cast<ConversionOutput&>(fileLines.emplace(*output)) : dryRun;
    std::optional<ConversionReview> review;
    if (review_.diff || review_.counts) {
        const std::optional<int> outputHandle = output != nullptr ? std::optional<int>(output->handle()) : std::nullopt;
        review.emplace(review_.diff,
                       ConversionReview::Labels{diff.inputHeader, diffHeaderFor(diff.outputName, outputHandle)},
                       review_.diffSink);
    }
    std::optional<WarningCheck> check;
    if (review_.warnings) check.emplace(kind_);
    // The warnings asked for, in input order.
    auto warned = [&]() {
        std::vector<ProgramWarning> warnings;
        if (!check) return warnings;
        for (const ProgramWarning& warning : check->warnings()) {
            if (review_.warnings->reports(warning.warning)) warnings.push_back(warning);
        }
        return warnings;
    };

    Conversion::Source source;
    source.bytes = [this, input](char* into, std::size_t capacity) -> std::size_t {
        std::size_t got = 0;
        while (got < capacity) {
            const FileSystem::Transferred count = files_.read(input, into + got, capacity - got);
            if (count.failed()) throw ConversionFailed(ConversionFailure::ofFile(Cause::ReadInput, count.error));
            if (count.bytes == 0) break;
            got += count.bytes;
        }
        return got;
    };
    source.size = program.sizeToGoBy();
    source.regular = program.isRegular();
    Conversion::Options options;
    options.breaks = &breaks_;
    options.chunkWorkers = review_.chunkWorkers;
    options.chunkSize = review_.chunkSize;
    options.threads = review_.threads;
    options.rules = review_.rules;
    options.blockSize = blockSize;
    Conversion::Observers observers;
    observers.blocks = {check ? &*check : nullptr, review ? &*review : nullptr};
    observers.progress = review_.progress;
    std::optional<ConversionFailure> failure = Conversion::run(source, lines, options, observers, state);

    // What the review gathered, also when the conversion failed part of
    // the way.
    std::optional<ConversionCounts> counts;
    if (review && review_.counts) counts = review->counts();
    if (failure) {
        if (failure->cause == Cause::Interrupted) return outcomeOf(std::move(failure), outputLabel);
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
    if (review_.warnings && review_.warnings->failsWithAny(warnings)) {
        return failedByWarnings(*review_.warnings, outputLabel, counts, std::move(warnings));
    }
    if (output != nullptr) {
        // A large program's commit is long: it goes in steps a break ends.
        const bool commitsHere = !waits_ || review_.commit == ProgramOutput::Commit::Here;
        if (commitsHere && !output->writeOutInSteps([this] { return breaks_.isSet(); }))
            return outcomeOf(ConversionFailure::interrupted(), outputLabel);
        failure = waits_ ? output->ready(review_.commit) : output->finish();
    }
    Outcome outcome = outcomeOf(std::move(failure), outputLabel, counts, std::move(warnings));
    if (outcome.converted()) outcome.header = std::move(header);
    return outcome;
}
