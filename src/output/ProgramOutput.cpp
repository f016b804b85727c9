#include "output/ProgramOutput.h"

#include <algorithm>
#include <utility>

#include "core/RunError.h"

namespace {

ConversionFailure failureOf(ConversionFailure::Cause cause, const FileSystem::FileError& error) {
    return ConversionFailure::ofFile(cause, error);
}

constexpr auto creating = ConversionFailure::Cause::CreateOutput;
constexpr auto writing = ConversionFailure::Cause::WriteOutput;

// How often an output is opened again when the file just held turns out to
// have been replaced under its name by another conversion in the meantime.
constexpr int holdAttempts = 10;

bool isInput(const std::optional<FileSystem::Status>& found, const std::optional<FileSystem::Identity>& input) {
    return found && input && found->identity == *input;
}

}  // namespace

ProgramOutput::ProgramOutput(FileSystem& files, std::string name, Policy policy)
    : files_(files), name_(std::move(name)), policy_(policy) {}

ProgramOutput::ProgramOutput(FileSystem& files, int stream)
    : files_(files), policy_(Policy::WriteStream), handle_(stream) {}

ProgramOutput::~ProgramOutput() {
    abandon();
}

std::optional<ConversionFailure> ProgramOutput::refusesInput(const std::optional<FileSystem::Identity>& input) {
    if (!input) return std::nullopt;
    if (policy_ == Policy::WriteStream) {
        // A stream that is a pipe or a device is no file that could be read.
        const std::optional<FileSystem::Status> found = files_.status(handle_);
        if (found && found->kind == FileSystem::Kind::Regular && isInput(found, input))
            return ConversionFailure::outputIsInput();
        return std::nullopt;
    }
    if (isInput(files_.status(name_), input)) return ConversionFailure::outputIsInput();
    return std::nullopt;
}

std::optional<ConversionFailure> ProgramOutput::open(const std::optional<FileSystem::Identity>& input) {
    if (std::optional<ConversionFailure> refused = refusesInput(input)) return refused;
    if (policy_ == Policy::WriteStream) return std::nullopt;
    if (policy_ == Policy::RewriteFile) return rewrite(input);
    if (policy_ == Policy::WriteDevice) {
        const FileSystem::Opened opened = files_.openForWriting(name_);
        if (opened.failed()) return failureOf(creating, opened.error);
        handle_ = opened.handle;
        return std::nullopt;
    }
    if (policy_ == Policy::CreateFile && files_.namesNewFilesLast()) return openNew();
    // Held before anything else, so that no other conversion writes it
    // meanwhile.
    if (const std::optional<FileSystem::FileError> refused = openHeld(true, hold_))
        return failureOf(creating, *refused);
    if (!created_ && keepsReadOnly_ && files_.isReadOnly(hold_)) return ConversionFailure::readOnlyOutput();
    return openTemporary();
}

std::optional<FileSystem::FileError> ProgramOutput::openHeld(bool toReplace, int& handle) {
    for (int attempt = 0; attempt < holdAttempts; ++attempt) {
        const FileSystem::Opened opened =
            toReplace ? files_.openToReplace(name_, created_) : files_.openForWriting(name_);
        if (opened.failed()) return opened.error;
        if (const FileSystem::Result held = files_.hold(opened.handle); held.failed()) {
            files_.close(opened.handle);
            // Made here, yet held by another conversion already: its file now.
            created_ = false;
            return held.error;
        }
        // Once it is held the name must still denote the open file;
        // otherwise the file held is one that another conversion has just
        // replaced, and the name is opened again. A device is no file that
        // is replaced.
        const std::optional<FileSystem::Status> open = files_.status(opened.handle);
        const std::optional<FileSystem::Status> named = files_.status(name_);
        if (open && (open->kind != FileSystem::Kind::Regular || (named && named->identity == open->identity))) {
            handle = opened.handle;
            return std::nullopt;
        }
        files_.close(opened.handle);
        created_ = false;
    }
    return FileSystem::inUse;
}

std::optional<ConversionFailure> ProgramOutput::rewrite(const std::optional<FileSystem::Identity>& input) {
    // Opened without emptying it, and emptied only once the open file is
    // known to be held, and to be another file than the input: a link made
    // in between cannot turn the output into the input.
    if (const std::optional<FileSystem::FileError> refused = openHeld(false, handle_))
        return failureOf(creating, *refused);
    const std::optional<FileSystem::Status> found = files_.status(handle_);
    if (!found) return failureOf(creating, {ErrorNumber::InternalError, "cannot be inspected"});
    if (isInput(found, input)) return ConversionFailure::outputIsInput();
    if (keepsReadOnly_ && files_.isReadOnly(handle_)) return ConversionFailure::readOnlyOutput();
    if (found->kind == FileSystem::Kind::Regular) {
        const FileSystem::Result emptied = files_.truncate(handle_, 0);
        if (emptied.failed()) return failureOf(creating, emptied.error);
    }
    return std::nullopt;
}

BufferedLineWriter& ProgramOutput::lines() {
    // A file kept only whole may hold the head of a line for a while.
    if (!lines_) {
        if (madeOnlyWhole()) {
            lines_.emplace(files_, handle_, BufferedLineWriter::pagedCapacity, true);
        } else {
            lines_.emplace(files_, handle_);
        }
    }
    return *lines_;
}

std::optional<ConversionFailure> ProgramOutput::flushLines() {
    if (!lines_) return std::nullopt;
    try {
        lines_->flush();
    } catch (const ConversionFailed& failed) {
        return failed.failure();
    }
    return std::nullopt;
}

std::optional<ConversionFailure> ProgramOutput::openTemporary() {
    // What the user set on the old file is the temporary file's before any
    // of the program is in it: one who opened it while it was open to more
    // could read all that is written to it later.
    const FileSystem::Opened temporary = replacesOldFile() ? files_.createReplacement(hold_, name_, temporaryName_)
                                                           : files_.createTemporary(name_, temporaryName_);
    if (temporary.failed()) {
        temporaryName_.clear();
        return failureOf(creating, temporary.error);
    }
    handle_ = temporary.handle;
    // A replacement without a name gets one only for the rename.
    unnamed_ = temporaryName_.empty();
    return holdWritten();
}

std::optional<ConversionFailure> ProgramOutput::holdWritten() {
    // The file written becomes the output, held until its conversion ends.
    const FileSystem::Result held = files_.hold(handle_);
    if (held.failed()) return failureOf(creating, held.error);
    return std::nullopt;
}

std::optional<ConversionFailure> ProgramOutput::openNew() {
    namedLast_ = true;
    const FileSystem::Opened unnamed = files_.createUnnamed(name_);
    if (!unnamed.failed()) {
        unnamed_ = true;
        handle_ = unnamed.handle;
        return holdWritten();
    }
    if (unnamed.error != FileSystem::noUnnamedFiles) return failureOf(creating, unnamed.error);
    return openTemporary();
}

std::optional<ConversionFailure> ProgramOutput::finish() {
    if (std::optional<ConversionFailure> failure = flushLines()) return failure;
    if (madeOnlyWhole()) return replace();
    // On storage before the report line (or the final message) says the
    // program is there.
    const FileSystem::Result committed = files_.commit(handle_);
    if (committed.failed()) return failureOf(writing, committed.error);
    if (policy_ == Policy::RewriteFile) {
        // A file the run created is found under its name after a crash.
        const FileSystem::Result directory = files_.commitDirectory(name_);
        if (directory.failed()) return failureOf(writing, directory.error);
    }
    finished_ = true;
    return std::nullopt;
}

std::optional<ConversionFailure> ProgramOutput::replace() {
    if (std::optional<ConversionFailure> failure = keepWhatTheUserSet(Commit::Here)) return failure;
    // The temporary file is the output once it has its name; it stays open,
    // and so held, until the directory knows that name.
    if (std::optional<ConversionFailure> failure = takeName()) return failure;
    const FileSystem::Result directory = files_.commitDirectory(name_);
    if (directory.failed()) return failureOf(writing, directory.error);
    return std::nullopt;
}

std::optional<ConversionFailure> ProgramOutput::ready(Commit commit) {
    if (!madeOnlyWhole()) return finish();
    if (std::optional<ConversionFailure> failure = flushLines()) return failure;
    if (std::optional<ConversionFailure> failure = keepWhatTheUserSet(commit)) return failure;
    // Only the hold stays open while the output waits, so that many can
    // wait at once; a new file without a name is its own hold, and would go
    // with its last handle, as would a replacement without a name, which
    // waits open beside the old file's hold.
    if (unnamed_ && namedLast_) {
        hold_ = handle_;
        handle_ = -1;
    } else if (!unnamed_) {
        files_.close(handle_);
        handle_ = -1;
    }
    return std::nullopt;
}

bool ProgramOutput::writeOutInSteps(const std::function<bool()>& stop, std::uint64_t step) {
    if (!madeOnlyWhole() || handle_ < 0) return true;
    if (stop()) return false;
    // The lines still buffered are left to the commit, which reports a
    // failure to write them.
    const std::optional<FileSystem::Status> written = files_.status(handle_);
    if (!written) return true;
    // One step at a time is on its way while the one before it is waited
    // for: a break waits for two steps at most.
    for (std::uint64_t from = 0; from < written->size; from += step) {
        if (stop()) return false;
        files_.writeOut(handle_, from, std::min(step, written->size - from));
    }
    return !stop();
}

std::optional<ConversionFailure> ProgramOutput::keepWhatTheUserSet(Commit commit) {
    // What writing took of the old file's metadata is given back before the
    // new file is committed, so that the commit takes it to storage too.
    if (replacesOldFile()) {
        const FileSystem::Result restored = files_.restoreAfterWriting(hold_, handle_);
        if (restored.failed()) return failureOf(creating, restored.error);
    }
    if (commit == Commit::Here) {
        const FileSystem::Result committed = files_.commit(handle_);
        if (committed.failed()) return failureOf(writing, committed.error);
    } else if (commit == Commit::ByCallerBegunHere) {
        // It starts on its way to storage now, so that the one commit for
        // all has less to wait for.
        files_.startCommit(handle_);
    }
    return std::nullopt;
}

std::optional<ConversionFailure> ProgramOutput::takeName() {
    FileSystem::Result renamed;
    if (unnamed_ && namedLast_) {
        // Open as the output itself until `finish` ends, or as the hold of
        // a waiting output, which the name ends.
        const bool waited = hold_ >= 0;
        renamed = files_.nameUnnamed(waited ? hold_ : handle_, name_);
        if (waited) files_.close(hold_);
    } else if (namedLast_) {
        renamed = files_.renameNew(temporaryName_, name_);
        if (renamed.error == FileSystem::noRenameKeepingAFile) renamed = renameOverAHeldName();
    } else {
        // A replacement written without a name is named only for the
        // instant before the rename, so that a run killed while it writes
        // leaves nothing of it behind.
        if (unnamed_) renamed = files_.nameTemporarily(handle_, name_, temporaryName_);
        if (renamed.failed()) {
            files_.close(hold_);
        } else {
            renamed = files_.replace(hold_, temporaryName_, name_);
        }
    }
    hold_ = -1;
    if (renamed.failed()) return failureOf(creating, renamed.error);
    temporaryName_.clear();
    created_ = false;
    finished_ = true;
    return std::nullopt;
}

FileSystem::Result ProgramOutput::renameOverAHeldName() {
    // The name is made and held before the rename, as a conversion that
    // holds its output from the start makes it; a name that is there
    // already belongs to someone else.
    bool created = false;
    const FileSystem::Opened made = files_.openToReplace(name_, created);
    if (made.failed()) return {made.error};
    if (!created) {
        files_.close(made.handle);
        return {FileSystem::inUse};
    }
    if (const FileSystem::Result held = files_.hold(made.handle); held.failed()) {
        // Another conversion that found the name made holds it now.
        files_.close(made.handle);
        return held;
    }
    const FileSystem::Result renamed = files_.rename(temporaryName_, name_);
    // A name made here and not taken goes while it is still held.
    if (renamed.failed()) files_.remove(name_);
    files_.close(made.handle);
    return renamed;
}

void ProgramOutput::abandon() noexcept {
    // A file rewritten in place keeps the whole lines written before the
    // end; what a failed write left is already taken back.
    if (policy_ == Policy::RewriteFile && !finished_ && handle_ >= 0) {
        try {
            (void)flushLines();
        } catch (...) {  // NOLINT(bugprone-empty-catch): an output that goes cannot fail
        }
    }
    if (policy_ == Policy::WriteStream) return;
    if (handle_ >= 0) files_.close(handle_);
    handle_ = -1;
    if (finished_) return;
    if (!temporaryName_.empty()) files_.remove(temporaryName_);
    // An output made empty to be held is removed while it is still held.
    if (created_) files_.remove(name_);
    if (hold_ >= 0) files_.close(hold_);
    hold_ = -1;
}
