#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ConversionFailure.h"
#include "io/FileSystem.h"
#include "output/BufferedLineWriter.h"

// Where a converted program goes: the one object that opens an output,
// checks that it is not the input, writes the program's lines to it as
// whole lines, commits it, names it, or discards it, by one of five
// policies:
// - a file replaced by a whole conversion: the output is held for the whole
//   conversion (made empty to be held when it is missing), the program is
//   written to a file without a name in its directory where the file system
//   makes one (else to a temporary file beside it), which takes what the
//   user set on the old file before the first byte of the program, so that
//   no one whom the old file keeps out can read it, is committed, given a
//   temporary name for the instant before it is renamed over the output,
//   and then the directory is committed;
// - a new file: where the file system can, the program is written to a
//   file without a name (or with a temporary one) in the output's
//   directory, committed, and given the output's name only if no file has
//   taken it meanwhile, and then the directory is committed; nothing holds
//   the name while the program is written, and a file that took it wins.
//   Elsewhere it is made as a replaced file is;
// - a device (/dev/null) written directly, and committed where it can be;
// - an open stream (standard output), committed where it can be;
// - the dialogue's output file, rewritten in place: created, or emptied
//   once it is known to be another file than the input, held while it is
//   written, and committed, then its directory, when it is finished.
// An output that is not finished is abandoned when it goes: no temporary
// file stays, an output made to be held is removed, an old one is left as
// it was; a file rewritten in place keeps the whole lines written to it.
class ProgramOutput {
public:
    enum class Policy { ReplaceFile, CreateFile, WriteDevice, WriteStream, RewriteFile };

    // A file or a device of that name.
    ProgramOutput(FileSystem& files, std::string name, Policy policy);
    // A stream that is open already, and stays open.
    ProgramOutput(FileSystem& files, int stream);
    ~ProgramOutput();
    // Whether a failure leaves nothing of the program in the output: a file
    // replaced or made only by a whole conversion.
    bool madeOnlyWhole() const { return policy_ == Policy::ReplaceFile || policy_ == Policy::CreateFile; }
    // An old output that is read-only (its owner may not write it, or it
    // has the read-only attribute) is kept: open fails with ReadOnlyOutput.
    // After this call it is replaced instead, and the new file is read-only
    // as the old one was.
    void replaceReadOnly() { keepsReadOnly_ = false; }
    ProgramOutput(const ProgramOutput&) = delete;
    ProgramOutput& operator=(const ProgramOutput&) = delete;

    // Makes the output ready for the program's bytes; the failure when it
    // cannot be. With the input's identity, an output that is the input
    // itself (by its name, or by the file opened under it) is refused with
    // OutputIsInput and left untouched.
    std::optional<ConversionFailure> open(const std::optional<FileSystem::Identity>& input = std::nullopt);
    // Whether the output is the input, by its name or as the stream open,
    // checked without opening anything: OutputIsInput when it is. A dry
    // run, which opens no output, refuses the input as open does.
    std::optional<ConversionFailure> refusesInput(const std::optional<FileSystem::Identity>& input);
    // Where the program's bytes go, once open.
    int handle() const { return handle_; }
    // The program's lines, each followed by CR LF, buffered and handed to
    // the output in large writes, once open; a failed write raises
    // ConversionFailed and leaves the output holding whole lines only.
    BufferedLineWriter& lines();
    // Makes the written program the output, on storage, after the lines
    // still buffered; the failure of the step that could not be made.
    std::optional<ConversionFailure> finish();
    // Who commits a written program to storage: `ready` itself, or its
    // caller, many at once. `ready` may then begin their commit, which pays
    // where other threads convert meanwhile, and costs where none do.
    enum class Commit { Here, ByCaller, ByCallerBegunHere };
    // The two halves of finish for a file, for a caller that names many
    // outputs together: `ready` gives the written program back what writing
    // took of what the user set on the old file and commits it to storage as
    // `commit` says, and keeps the output held; then `takeName` gives it the
    // output's name and ends the hold. The directory is the caller's to
    // commit. A device is finished by `ready`.
    std::optional<ConversionFailure> ready(Commit commit);
    // Takes what was written of a file made only whole to storage in steps
    // of `step` bytes before its commit, asking `stop` between two, so that
    // a break need not wait for the commit of a large program; false when
    // `stop` stopped it. The commit that must come after it has less to do.
    static constexpr std::uint64_t writeOutStep = std::uint64_t{8} << 20;
    bool writeOutInSteps(const std::function<bool()>& stop, std::uint64_t step = writeOutStep);
    std::optional<ConversionFailure> takeName();

private:
    std::optional<ConversionFailure> replace();
    std::optional<ConversionFailure> openNew();
    std::optional<ConversionFailure> rewrite(const std::optional<FileSystem::Identity>& input);
    // Opens the output's name for writing, or to replace it, and holds it;
    // the failure when it cannot be held.
    std::optional<FileSystem::FileError> openHeld(bool toReplace, int& handle);
    // Holds the file the program is written to, which becomes the output.
    std::optional<ConversionFailure> holdWritten();
    // Gives the temporary file the output's name where the file system
    // cannot rename without replacing: the name is made and held first.
    FileSystem::Result renameOverAHeldName();
    // Hands the buffered lines to the output; the failure when it cannot.
    std::optional<ConversionFailure> flushLines();
    // The named temporary file beside the output, which the output's
    // content goes to first.
    std::optional<ConversionFailure> openTemporary();
    // Whether the output is an old file, whose metadata the temporary file
    // takes.
    bool replacesOldFile() const { return !created_ && !namedLast_; }
    // Gives the temporary file back what writing took of the old file's
    // metadata, then commits it when asked to.
    std::optional<ConversionFailure> keepWhatTheUserSet(Commit commit);
    void abandon() noexcept;

    FileSystem& files_;
    std::string name_;
    Policy policy_;
    int handle_ = -1;
    int hold_ = -1;
    bool created_ = false;
    bool namedLast_ = false;  // a new file, given its name only when whole
    bool unnamed_ = false;    // written without a name (a new file, or a replacement)
    std::string temporaryName_;
    bool finished_ = false;
    bool keepsReadOnly_ = true;
    std::optional<BufferedLineWriter> lines_;
};
