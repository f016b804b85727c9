#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileError.h"
#include "core/RunError.h"
#include "io/NameGlob.h"

// The file functions under both front ends: the mechanism that the input
// channels of the interactive run and the output object (ProgramOutput) of
// both front ends work with, and what the file system can do. A failure comes back as a
// FileError, which carries both the run-time error number the run's handler
// tests and the plain words batch mode prints, both taken from the one
// table of the platform's codes; nothing here throws. The functions may be
// called from several threads at once. The standard streams are
// StandardStreams', whose handles these functions take as well.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    using FileError = ::FileError;

    // What a conversion finds when another one holds its output.
    static constexpr FileError inUse{ErrorNumber::PathFileAccessError, "in use by another conversion"};

    // What a call that gives nothing else back came to.
    struct Result {
        FileError error;
        bool failed() const { return error.number != 0; }
    };
    // The handle of a file opened or made; -1 when that failed.
    struct Opened {
        int handle = -1;
        FileError error;
        bool failed() const { return error.number != 0; }
    };
    // How many bytes a read or a write took (0 at the end of the data).
    struct Transferred {
        std::size_t bytes = 0;
        FileError error;
        bool failed() const { return error.number != 0; }
    };

    // Two names denote the same file when their identities are equal.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    enum class Kind { Regular, Directory, CharacterDevice, Pipe, Socket, Other };

    struct Status {
        Identity identity;
        Kind kind = Kind::Other;
        std::uint64_t size = 0;
        std::int64_t modified = 0;  // the modification time, in nanoseconds
        // The change time (of the content or of what is recorded about the
        // file), in nanoseconds: unlike the modification time, no program
        // can put it back.
        std::int64_t changed = 0;
        bool operator==(const Status&) const = default;
    };

    // One name in a directory: what it is and which file, a symbolic link
    // taken as what it leads to. An entry whose status the system refused
    // (a link to nothing or in a loop, a name too long, a directory that may
    // be read but not entered) is listed all the same, with that failure
    // and of kind Other, so that the caller can say what it could not look
    // at.
    struct Entry {
        std::string name;
        Kind kind = Kind::Other;
        bool symbolicLink = false;
        Identity identity;
        FileError failure;
        bool operator==(const Entry&) const = default;
    };

    // Opens an existing file for reading. Never waits: a named pipe without
    // a writer opens all the same. A directory is refused.
    virtual Opened openForReading(const std::string& name) = 0;
    // Opens the file for writing from its start, creating it when it is
    // missing, without emptying it (truncate does that once the caller knows
    // it is the file it wants). Never waits: a named pipe or a socket is
    // refused.
    virtual Opened openForWriting(const std::string& name) = 0;
    // Opens the output `name` that a conversion will replace with a
    // temporary file, without changing it, or creates it empty when it is
    // missing (then `created` is set, and the caller removes it should the
    // conversion fail). Only a regular file is opened.
    virtual Opened openToReplace(const std::string& name, bool& created) = 0;
    // Holds the open file for this conversion until it is closed, so that
    // no other conversion writes it meanwhile; never waits. While another
    // conversion holds it, this fails with `inUse` and changes nothing. A
    // file system that keeps no holds lets it through.
    virtual Result hold(int handle) = 0;
    // Creates a new file of a name of its own in the directory of `near`,
    // for writing; its name is put in `name`. Its permissions are the usual
    // ones of a new file.
    virtual Opened createTemporary(const std::string& near, std::string& name) = 0;
    // Creates a file for the content that is to replace the open file `old`,
    // in the directory of `near`: one without a name where the file system
    // makes such files (then `name` is left empty, and the file is named
    // with nameTemporarily just before it replaces the old one), else a
    // temporary one as createTemporary makes it. It is made open to its
    // owner alone, and before it is handed back it takes what the user set
    // on `old`: its owner and group as far as the user may set them, its
    // extended attributes (an access control list among them) and its
    // permission bits. So no one whom the old file keeps out can open the
    // new one at any moment, nor keep it open to read what is written to it
    // later. Only the permission bits must be taken; a system without the
    // others does without them. When the permission bits cannot be taken,
    // the file is removed again and the failure is returned.
    virtual Opened createReplacement(int old, const std::string& near, std::string& name) = 0;
    // Gives the open file `handle` without a name (createReplacement's) a
    // temporary name of its own in the directory of `near`, put in `name`.
    virtual Result nameTemporarily(int handle, const std::string& near, std::string& name);
    // Whether an entry of a directory has a name of the kind this program
    // gives its temporary files: one a run that was killed left behind.
    virtual bool isTemporaryName(std::string_view /*entry*/) { return false; }
    // Gives the file `written`, made by createReplacement for `old` and
    // written since, back what its writes took of the old file's metadata:
    // on a system where a write clears the set-user-ID and set-group-ID
    // bits, or removes the file's capabilities, those. Elsewhere this does
    // nothing.
    virtual Result restoreAfterWriting(int /*old*/, int /*written*/) { return {}; }
    // Whether a new output can be written before it has its name and then
    // given that name only if no file has taken it meanwhile (createUnnamed
    // or createTemporary, then nameUnnamed or renameNew), so that it need
    // not be held under its name while it is written. Where not, a new
    // output is held as an old one is (openToReplace).
    virtual bool namesNewFilesLast() { return false; }
    // What createUnnamed answers where the file system makes no file
    // without a name; a temporary file with a name does instead.
    static constexpr FileError noUnnamedFiles{ErrorNumber::InternalError, "no file without a name here"};
    // Creates a file without a name in the directory of `near`, for
    // writing, with the usual permissions of a new file. It goes when it is
    // closed, unless nameUnnamed gave it a name first.
    virtual Opened createUnnamed(const std::string& near);
    // Gives the open file `handle` of createUnnamed the name `name`, unless
    // a file of that name exists: then it fails with `inUse` and changes
    // nothing. The file stays open.
    virtual Result nameUnnamed(int handle, const std::string& name);
    // What renameNew answers where the file system cannot rename without
    // replacing; the output then makes the name and holds it first.
    static constexpr FileError noRenameKeepingAFile{ErrorNumber::InternalError, "no rename that keeps a file"};
    // Gives the file `from` the name `to`, unless a file of that name
    // exists: then it fails with `inUse` and changes nothing. Where the
    // file system cannot do that, it answers noRenameKeepingAFile.
    virtual Result renameNew(const std::string& from, const std::string& to);

    // Creates a file for this program's own use while it runs (text held
    // too long to be kept in memory), without a name, in the system's folder
    // for temporary files, open to read and write for its owner alone. It
    // goes when it is closed, or when the program ends. Where the system
    // makes none it answers noUnnamedFiles.
    virtual Opened createScratch();
    // Reads from `offset` on, without moving the handle on.
    virtual Transferred readAt(int handle, std::uint64_t offset, char* into, std::size_t count);

    virtual Transferred read(int handle, char* into, std::size_t count) = 0;
    virtual Transferred write(int handle, const char* from, std::size_t count) = 0;
    // Cuts the file to `size` bytes and writes on from there.
    virtual Result truncate(int handle, std::uint64_t size) = 0;
    // Takes back the last `bytes` bytes written, so that a line cut short by
    // a failed write leaves nothing of itself. Only a regular file can be
    // cut; on any other kind this does nothing.
    virtual Result cutBack(int handle, std::uint64_t bytes) = 0;
    // Hands everything written to storage (a regular file only; other kinds
    // have nothing to commit).
    virtual Result commit(int handle) = 0;
    // Asks the system to begin putting what was written so far on storage
    // and returns at once, so that a later commit has less to wait for.
    // Only a hint: a system without such a call does nothing.
    virtual void startCommit(int) {}
    // A commit in steps, each of which a caller can wait for: starts the
    // `count` bytes from `from` on their way to storage, and waits until
    // the bytes before `from` have reached it. Only a part of the commit,
    // which must still come; a system without such calls does nothing.
    virtual void writeOut(int /*handle*/, std::uint64_t /*from*/, std::uint64_t /*count*/) {}
    virtual void close(int handle) = 0;
    // Makes room for `count` handles open at once, before the threads that
    // open them start, raising the process's own limit where the system
    // lets it; returns how many it may hold open at once, at most `count`.
    // Where room is made as it is needed at no extra cost, and no limit is
    // known, this does nothing and returns `count`.
    virtual std::size_t makeRoomForHandles(std::size_t count) { return count; }

    // Gives the file `from` the name `to`, replacing a file of that name.
    virtual Result rename(const std::string& from, const std::string& to) = 0;
    // Renames `from` over `to`, whose file the open `hold` holds, and ends
    // the hold: after the name is replaced, where the system allows it, so
    // that no other conversion takes the old file in between.
    virtual Result replace(int hold, const std::string& from, const std::string& to);
    // Hands the directory holding `name` to storage, so that a name just
    // made or replaced there survives a crash.
    virtual Result commitDirectory(const std::string& name) = 0;
    virtual void remove(const std::string& name) = 0;

    // Whether the open file is read-only as its owner set it: without write
    // permission for its owner, or with the read-only attribute.
    virtual bool isReadOnly(int handle) = 0;
    // The status of an open file, or of a name; nothing when there is none.
    virtual std::optional<Status> status(int handle) = 0;
    virtual std::optional<Status> status(const std::string& name) = 0;

    // The names in a directory, "." and ".." left out, in no particular
    // order.
    virtual Result listDirectory(const std::string& name, std::vector<Entry>& entries) = 0;
    // Makes the directory `name` with the permissions of the directory
    // `modelledOn` (less what the process masks out). A directory that is
    // already there counts as made.
    virtual Result createDirectory(const std::string& name, const std::string& modelledOn) = 0;
    // Whether commitFileSystem can hand all that was written to a file
    // system to storage in one call.
    virtual bool commitsFileSystems() { return false; }
    // Hands everything written to the file system that holds `name` to
    // storage: the data of every file on it, at once.
    virtual Result commitFileSystem(const std::string& name) { return commitDirectory(name); }

    // The form in which two names of entries of one directory are equal
    // exactly when they name the same entry: the name itself where letter
    // case counts.
    virtual std::string comparableName(std::string_view name) { return std::string(name); }
    // When a character of a pattern and one of a name are the same, as
    // this file system compares names: the very same character only where
    // letter case counts.
    virtual NameGlob::LetterCase letterCase() { return NameGlob::caseCounts; }
    // Whether the entry `a` of a directory comes before `b` in the order
    // the system's own listings show them: here the byte order of their
    // UTF-8, as a Linux shell sorts names in the C locale.
    virtual bool listsBefore(std::string_view a, std::string_view b) { return a < b; }

    // The name of the file `name` names, from a root that is the same from
    // any folder, for a name that depends on the current drive or on a
    // drive's current folder (on Windows: \\nc\\part.iso, C:part.iso); any
    // other name as it is, a relative one too.
    virtual std::string fullNameOf(const std::string& name) { return name; }
    // The full name of the current folder, in which relative names are
    // found; empty when the system cannot tell it.
    virtual std::string workingFolder() { return {}; }

    // Writes all the bytes, in as many writes as it takes, and counts in
    // `written` how many went out. A write that takes nothing although
    // bytes were offered means the device has no room left.
    FileError writeAll(int handle, std::string_view bytes, std::size_t& written);
};
