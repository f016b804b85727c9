#include "platform/posix/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/RunError.h"
#include "io/PathName.h"
#include "platform/posix/SignalWatch.h"

namespace {

struct ErrnoMeaning {
    int code;
    int number;
    std::string_view words;
};

// The one table of what a failure of the platform means: the run-time error
// number the interactive run's handler tests, and the words batch mode prints.
constexpr std::array errnoMeanings = {
    ErrnoMeaning{ENOENT, ErrorNumber::FileNotFound, "file not found"},
    ErrnoMeaning{ENOTDIR, ErrorNumber::PathNotFound, "directory missing"},
    ErrnoMeaning{EEXIST, ErrorNumber::PathFileAccessError, "file exists"},
    ErrnoMeaning{EACCES, ErrorNumber::PathFileAccessError, "permission denied"},
    ErrnoMeaning{EPERM, ErrorNumber::PathFileAccessError, "permission denied"},
    ErrnoMeaning{EISDIR, ErrorNumber::PathFileAccessError, "is a directory"},
    ErrnoMeaning{ETXTBSY, ErrorNumber::PathFileAccessError, "text file busy"},
    ErrnoMeaning{ENXIO, ErrorNumber::PathFileAccessError, "not a regular file"},
    ErrnoMeaning{EMFILE, ErrorNumber::TooManyFiles, "too many open files"},
    ErrnoMeaning{ENFILE, ErrorNumber::TooManyFiles, "too many open files"},
    ErrnoMeaning{ENOMEM, ErrorNumber::OutOfMemory, "out of memory"},
    ErrnoMeaning{ENOSPC, ErrorNumber::DiskFull, "disk full"},
    ErrnoMeaning{EDQUOT, ErrorNumber::DiskFull, "disk quota exceeded"},
    ErrnoMeaning{EFBIG, ErrorNumber::DiskFull, "file too large"},
    ErrnoMeaning{EROFS, ErrorNumber::WriteProtected, "read-only file system"},
    ErrnoMeaning{EIO, ErrorNumber::DeviceIoError, "input/output error"},
    ErrnoMeaning{ENAMETOOLONG, ErrorNumber::BadFileName, "file name too long"},
    ErrnoMeaning{EXDEV, ErrorNumber::RenameAcrossDisks, "rename across file systems"},
    ErrnoMeaning{ELOOP, ErrorNumber::InternalError, "too many levels of symbolic links"},
    ErrnoMeaning{EPIPE, ErrorNumber::InternalError, "broken pipe"},
    ErrnoMeaning{EBADF, ErrorNumber::InternalError, "bad file descriptor"},
    ErrnoMeaning{EINTR, ErrorNumber::InternalError, "interrupted"},
};

// A name that ends with "/" asks for a directory; where a file stands
// instead, that is what is wrong, not a missing directory.
constexpr FileSystem::FileError notADirectory{ErrorNumber::PathNotFound, "not a directory"};

FileSystem::Result failed(int code) {
    return {PosixFileSystem::failureFor(code)};
}

FileSystem::Opened openFailed(int code) {
    return {-1, PosixFileSystem::failureFor(code)};
}

FileSystem::Transferred transferFailed(int code) {
    return {0, PosixFileSystem::failureFor(code)};
}

FileSystem::Result done() {
    return {};
}

FileSystem::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileSystem::Kind::Regular;
    if (S_ISDIR(mode)) return FileSystem::Kind::Directory;
    if (S_ISCHR(mode)) return FileSystem::Kind::CharacterDevice;
    if (S_ISFIFO(mode)) return FileSystem::Kind::Pipe;
    if (S_ISSOCK(mode)) return FileSystem::Kind::Socket;
    return FileSystem::Kind::Other;
}

FileSystem::Status statusOf(const struct stat& status) {
    return {{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
            kindOf(status.st_mode),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
            static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

int openRetrying(const std::string& name, int flags, mode_t permissions = 0666) {
    int handle = -1;
    do {
        handle = ::open(name.c_str(), flags | O_CLOEXEC, permissions);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

// Opened without waiting (a named pipe opens at once), then switched back
// to ordinary reads and writes that wait for their data.
bool waitFromNowOn(int handle) {
    const int flags = ::fcntl(handle, F_GETFL);
    return flags != -1 && ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

bool isRegular(int handle) {
    struct stat status {};
    return ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
}

// The names of the extended attributes of an open file, each ended by a
// zero byte; empty when it has none or the file system keeps none.
std::string attributeNames(int handle) {
    for (;;) {
        const ssize_t size = ::flistxattr(handle, nullptr, 0);
        if (size <= 0) return {};
        std::string names(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(handle, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) return {};
        // The list grew between the two calls: ask again.
    }
}

// Copies one extended attribute; one the user may not set (a trusted or
// security attribute, for one who is not root) is left behind.
void copyAttribute(int from, int to, const char* name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) return;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) {
            ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
            return;
        }
        if (errno != ERANGE) return;
    }
}

// Gives the open file `to` what the user set on the open file `from`: its
// owner and group as far as the user may set them, its extended attributes
// (an access list among them) and its permission bits.
FileSystem::Result copyMetadata(int from, int to) {
    struct stat old {};
    if (::fstat(from, &old) != 0) return failed(errno);
    // The owner only root may give away; the group, any member of it. What
    // may not be set is left as the new file has it.
    if (::fchown(to, old.st_uid, old.st_gid) != 0) ::fchown(to, static_cast<uid_t>(-1), old.st_gid);
    const std::string names = attributeNames(from);
    for (std::size_t at = 0; at < names.size();) {
        const std::string_view name(names.data() + at);
        copyAttribute(from, to, name.data());
        at += name.size() + 1;
    }
    // Last, since a change of owner clears the set-user-ID and set-group-ID
    // bits; the access list copied above agrees with these bits.
    if (::fchmod(to, old.st_mode & 07777) != 0) return failed(errno);
    return done();
}

// The failure of a call that gives a file a name that must be new: a name
// already there is in use by another conversion, unless it is a link to
// nothing, which is no file to convert into.
FileSystem::Result takenOrFailed(int code, const std::string& name) {
    if (code != EEXIST) return failed(code == ENOENT ? ENOTDIR : code);
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return failed(ENXIO);
    return {FileSystem::inUse};
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::array<bool, 3> closedAtStart, NewFiles newFiles)
    : closedAtStart_(closedAtStart),
      // Without /proc a file without a name could be named only by a
      // privileged user: such a system writes new outputs under a
      // temporary name instead.
      newFiles_(newFiles == NewFiles::Unnamed && ::access("/proc/self/fd", F_OK) != 0
                    ? NewFiles::RenamedWithoutReplacing
                    : newFiles),
      temporaryStem_(".cc300to850-" + std::to_string(::getpid()) + "-") {}

FileSystem::FileError PosixFileSystem::failureFor(int code) {
    for (const ErrnoMeaning& meaning : errnoMeanings) {
        if (meaning.code == code) return {meaning.number, meaning.words};
    }
    // The C library's own words; the program never sets a locale, so they
    // are plain English.
    return {ErrorNumber::InternalError, std::strerror(code)};
}

FileSystem::FileError PosixFileSystem::failureForMissing(const std::string& name) {
    struct stat status {};
    const std::string directory = PathName::directoryOf(name);
    if (::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return failureFor(ENOENT);
    return failureFor(ENOTDIR);
}

FileSystem::Opened PosixFileSystem::openForReading(const std::string& name) {
    const int handle = openRetrying(name, O_RDONLY | O_NONBLOCK);
    if (handle < 0) {
        const int code = errno;
        if (code == ENOTDIR && name.ends_with('/')) return {-1, notADirectory};
        return {-1, code == ENOENT ? failureForMissing(name) : failureFor(code)};
    }
    struct stat status {};
    int refusal = 0;
    if (::fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) {
        refusal = EISDIR;
    } else if (status.st_mode == 0 || !waitFromNowOn(handle)) {
        refusal = errno;
    }
    if (refusal != 0) {
        ::close(handle);
        return openFailed(refusal);
    }
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        const std::lock_guard lock(waitingLock_);
        waitingHandles_.push_back(handle);
    }
    return {handle, {}};
}

FileSystem::Opened PosixFileSystem::openForWriting(const std::string& name) {
    const int handle = openRetrying(name, O_WRONLY | O_CREAT | O_NONBLOCK);
    if (handle < 0) {
        const int code = errno;
        // The file itself would have been made: a missing name can only be
        // a missing directory.
        return openFailed(code == ENOENT ? ENOTDIR : code);
    }
    struct stat status {};
    int refusal = 0;
    if (::fstat(handle, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        // Writing would wait for a reader that may never come.
        refusal = ENXIO;
    } else if (status.st_mode == 0 || !waitFromNowOn(handle)) {
        refusal = errno;
    }
    if (refusal != 0) {
        ::close(handle);
        return openFailed(refusal);
    }
    return {handle, {}};
}

FileSystem::Opened PosixFileSystem::openToReplace(const std::string& name, bool& created) {
    // A name removed between the two opens below is made anew; one that
    // keeps going and coming is given up on.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Made here when it is missing, so that a conversion that starts
        // meanwhile finds it; opened for reading, which changes nothing and
        // needs no permission to write the file (the rename replaces it).
        created = true;
        int handle = openRetrying(name, O_RDONLY | O_CREAT | O_EXCL | O_NONBLOCK);
        if (handle < 0 && errno == EEXIST) {
            created = false;
            handle = openRetrying(name, O_RDONLY | O_NONBLOCK);
            if (handle < 0 && errno == EACCES) handle = openRetrying(name, O_WRONLY | O_NONBLOCK);
            if (handle < 0 && errno == ENOENT) {
                // A link to nothing is no file to replace, and the rename
                // would put a file in the link's place.
                struct stat link {};
                if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return openFailed(ENXIO);
                continue;
            }
        }
        if (handle < 0) {
            const int code = errno;
            created = false;
            return openFailed(code == ENOENT ? ENOTDIR : code);
        }
        if (!isRegular(handle)) {
            ::close(handle);
            created = false;
            return openFailed(ENXIO);
        }
        return {handle, {}};
    }
    created = false;
    return openFailed(ENOENT);
}

FileSystem::Result PosixFileSystem::hold(int handle) {
    // An advisory lock on the whole file, which goes with the open file
    // and ends when it is closed. A device is shared by nature; only a file
    // is held.
    if (!isRegular(handle)) return done();
    int result = 0;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK) return {inUse};
    // A file system that keeps no locks (ENOLCK, EOPNOTSUPP) is written
    // without one rather than not at all.
    return done();
}

FileSystem::Opened PosixFileSystem::createTemporary(const std::string& near, std::string& name) {
    return createNumbered(near, name, 0666);
}

FileSystem::Opened PosixFileSystem::createReplacement(int old, const std::string& near, std::string& name) {
    // Open to its owner alone until it has what the user set on the old
    // file: a file is open to whoever its permissions let in when it is
    // opened, and stays open to them when the permissions change. Without
    // a name while it is written, so that a run that is killed leaves
    // nothing of it.
    name.clear();
    Opened made = openUnnamed(near, 0600);
    if (made.error == noUnnamedFiles) made = createNumbered(near, name, 0600);
    if (made.failed()) return made;
    const Result copied = copyMetadata(old, made.handle);
    if (!copied.failed()) return made;
    close(made.handle);
    if (!name.empty()) ::unlink(name.c_str());
    name.clear();
    return {-1, copied.error};
}

FileSystem::Result PosixFileSystem::nameTemporarily(int handle, const std::string& near, std::string& name) {
    const std::string stem = std::string(PathName::split(near).directory) + temporaryStem_;
    // A number some other file holds is skipped.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + std::to_string(nextTemporary_.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        const Result named = nameUnnamed(handle, name);
        if (named.error != inUse) {
            if (named.failed()) name.clear();
            return named;
        }
    }
    name.clear();
    return failed(EEXIST);
}

bool PosixFileSystem::isTemporaryName(std::string_view entry) {
    // The stem of any process's temporary files: ".cc300to850-PID-N.tmp".
    return entry.starts_with(".cc300to850-") && entry.ends_with(".tmp");
}

FileSystem::Result PosixFileSystem::restoreAfterWriting(int old, int written) {
    // A write by a user without the privilege to keep them clears the
    // set-user-ID and set-group-ID bits, and any write removes the file's
    // capabilities.
    struct stat was {};
    struct stat now {};
    if (::fstat(old, &was) != 0 || ::fstat(written, &now) != 0) return failed(errno);
    copyAttribute(old, written, "security.capability");
    if ((now.st_mode & 07777) != (was.st_mode & 07777) && ::fchmod(written, was.st_mode & 07777) != 0)
        return failed(errno);
    return done();
}

FileSystem::Opened PosixFileSystem::createNumbered(const std::string& near, std::string& name, unsigned permissions) {
    const std::string stem = std::string(PathName::split(near).directory) + temporaryStem_;
    // Each temporary takes the next number, so that many of them can wait
    // in one directory at once; a number some other file holds is skipped.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + std::to_string(nextTemporary_.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        const int handle = openRetrying(name, O_WRONLY | O_CREAT | O_EXCL, permissions);
        if (handle >= 0) return {handle, {}};
        if (errno != EEXIST) {
            const int code = errno;
            return openFailed(code == ENOENT ? ENOTDIR : code);
        }
    }
    return openFailed(EEXIST);
}

FileSystem::Opened PosixFileSystem::createUnnamed(const std::string& near) {
    return openUnnamed(near, 0666);
}

FileSystem::Opened PosixFileSystem::openUnnamed(const std::string& near, unsigned permissions) {
    if (newFiles_ != NewFiles::Unnamed) return {-1, noUnnamedFiles};
    int handle = -1;
    do {
        handle = ::open(PathName::directoryOf(near).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        const int code = errno;
        // A file system (or a kernel) without such files says so in one of
        // these ways.
        if (code == EOPNOTSUPP || code == EISDIR || code == EINVAL) return {-1, noUnnamedFiles};
        return openFailed(code == ENOENT ? ENOTDIR : code);
    }
    return {handle, {}};
}

FileSystem::Result PosixFileSystem::nameUnnamed(int handle, const std::string& name) {
    // A link from the descriptor's name in /proc needs no privilege, where
    // one from the descriptor itself does.
    const std::string descriptor = "/proc/self/fd/" + std::to_string(handle);
    if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return done();
    return takenOrFailed(errno, name);
}

FileSystem::Result PosixFileSystem::renameNew(const std::string& from, const std::string& to) {
    if (newFiles_ == NewFiles::RenamedOverAHeldName) return {noRenameKeepingAFile};
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return done();
    const int code = errno;
    // A file system that cannot refuse to replace (EINVAL) says so.
    if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) return {noRenameKeepingAFile};
    return takenOrFailed(code, to);
}

bool PosixFileSystem::waits(int handle) {
    const std::lock_guard lock(waitingLock_);
    return std::find(waitingHandles_.begin(), waitingHandles_.end(), handle) != waitingHandles_.end();
}

FileSystem::Opened PosixFileSystem::createScratch() {
#if defined(O_TMPFILE)
    // Where sort and the shell put their temporary files.
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
    int handle = -1;
    do {
        handle = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (handle < 0 && errno == EINTR);
    if (handle >= 0) return {handle, {}};
#endif
    return {-1, noUnnamedFiles};
}

FileSystem::Transferred PosixFileSystem::readAt(int handle, std::uint64_t offset, char* into, std::size_t count) {
    ssize_t got = 0;
    do {
        got = ::pread(handle, into, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return transferFailed(errno);
    return {static_cast<std::size_t>(got), {}};
}

FileSystem::Transferred PosixFileSystem::read(int handle, char* into, std::size_t count) {
    if (waits(handle)) return readWaiting(handle, into, count);
    ssize_t got = 0;
    do {
        got = ::read(handle, into, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return transferFailed(errno);
    return {static_cast<std::size_t>(got), {}};
}

FileSystem::Transferred PosixFileSystem::readWaiting(int handle, char* into, std::size_t count) {
    // The wait is poll's, which a signal always ends (it is never
    // restarted), so that a break is not held up by a writer that is slow
    // or never comes. A named pipe opened before any writer came has no
    // data and no hang-up: it is waited for like any other.
    for (;;) {
        pollfd wait{handle, POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0) {
            // A resized window or a continue ends the wait as well, and asks
            // for nothing but a repaint.
            if (errno == EINTR && !SignalWatch::stopRecorded()) continue;
            return transferFailed(errno);
        }
        const ssize_t got = ::read(handle, into, count);
        if (got < 0) return transferFailed(errno);
        if (got > 0 || (wait.revents & POLLHUP) != 0 || (wait.revents & POLLIN) == 0)
            return {static_cast<std::size_t>(got), {}};
        // Readable yet empty: a writer came and went before this one; wait on.
    }
}

FileSystem::Transferred PosixFileSystem::write(int handle, const char* from, std::size_t count) {
    ssize_t put = 0;
    do {
        put = ::write(handle, from, count);
    } while (put < 0 && errno == EINTR);
    if (put < 0) return transferFailed(errno);
    return {static_cast<std::size_t>(put), {}};
}

FileSystem::Result PosixFileSystem::truncate(int handle, std::uint64_t size) {
    const auto length = static_cast<off_t>(size);
    if (::ftruncate(handle, length) != 0 || ::lseek(handle, length, SEEK_SET) < 0) return failed(errno);
    return done();
}

FileSystem::Result PosixFileSystem::cutBack(int handle, std::uint64_t bytes) {
    if (bytes == 0 || !isRegular(handle)) return done();
    // Measured back from where writing stands, so that a file that held
    // data before (standard output appending to a file) keeps it.
    const off_t standsAt = ::lseek(handle, 0, SEEK_CUR);
    if (standsAt < 0) return failed(errno);
    const auto cut = static_cast<off_t>(bytes);
    return truncate(handle, static_cast<std::uint64_t>(standsAt >= cut ? standsAt - cut : 0));
}

FileSystem::Result PosixFileSystem::commit(int handle) {
    if (!isRegular(handle)) return done();
    int result = 0;
    do {
        result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return failed(errno);
    return done();
}

void PosixFileSystem::startCommit(int handle) {
#if defined(__linux__)
    // Begins writing the dirty pages out without waiting for them; the
    // commit still waits for all of them, and reports any failure.
    (void)::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
#endif
}

void PosixFileSystem::writeOut(int handle, std::uint64_t from, std::uint64_t count) {
#if defined(__linux__)
    (void)::sync_file_range(handle, static_cast<off_t>(from), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
    if (from > 0) {
        (void)::sync_file_range(handle, 0, static_cast<off_t>(from),
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
#else
    (void)handle;
    (void)from;
    (void)count;
#endif
}

std::size_t PosixFileSystem::makeRoomForHandles(std::size_t count) {
    rlimit limit{};
    if (count == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return count;
    // A soft limit below what the run holds is the user's default, not a
    // choice for this run: it is raised as far as the hard limit allows.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < count) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? count : std::min<rlim_t>(count, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    const std::size_t room =
        limit.rlim_cur == RLIM_INFINITY ? count : static_cast<std::size_t>(std::min<rlim_t>(count, limit.rlim_cur));
    if (room == 0) return 0;
    // The table of a process's descriptors grows as they are opened, and in
    // a process with threads every growth waits until all of them have left
    // the table: with hundreds of outputs open that is several waits in the
    // middle of the work, each of which stops every thread that opens a
    // file. One descriptor taken at the top of the room and given back at
    // once grows the table a single time, before the work starts.
    const int any = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (any < 0) return room;
    const int top = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(room - 1));
    if (top >= 0) ::close(top);
    ::close(any);
    return room;
}

void PosixFileSystem::close(int handle) {
    {
        const std::lock_guard lock(waitingLock_);
        std::erase(waitingHandles_, handle);
    }
    // Nothing is retried: on Linux the descriptor is gone even when close
    // reports an interruption.
    ::close(handle);
}

FileSystem::Result PosixFileSystem::rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return failed(errno);
    return done();
}

FileSystem::Result PosixFileSystem::commitDirectory(const std::string& name) {
    const int handle = openRetrying(PathName::directoryOf(name), O_RDONLY | O_DIRECTORY);
    if (handle < 0) return failed(errno);
    int result = 0;
    do {
        result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    const int code = errno;
    ::close(handle);
    // A file system whose directories cannot be synced (EINVAL) commits
    // its names by itself.
    if (result != 0 && code != EINVAL) return failed(code);
    return done();
}

void PosixFileSystem::remove(const std::string& name) {
    ::unlink(name.c_str());
}

bool PosixFileSystem::isReadOnly(int handle) {
    // Root may write any file, yet a file its owner made read-only is kept
    // from root as well.
    struct stat status {};
    return ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

std::optional<FileSystem::Status> PosixFileSystem::status(int handle) {
    struct stat status {};
    if (handle < 0 || ::fstat(handle, &status) != 0) return std::nullopt;
    return statusOf(status);
}

std::optional<FileSystem::Status> PosixFileSystem::status(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return std::nullopt;
    return statusOf(status);
}

FileSystem::Result PosixFileSystem::listDirectory(const std::string& name, std::vector<Entry>& entries) {
    entries.clear();
    const int handle = openRetrying(name, O_RDONLY | O_DIRECTORY);
    if (handle < 0) return failed(errno);
    DIR* directory = ::fdopendir(handle);
    if (directory == nullptr) {
        const int code = errno;
        ::close(handle);
        return failed(code);
    }
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(directory);
        if (found == nullptr) break;
        const std::string_view entryName = found->d_name;
        if (entryName == "." || entryName == "..") continue;
        Entry entry{std::string(entryName), Kind::Other, false, {}, {}};
        struct stat status {};
        if (::fstatat(handle, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            entry.failure = failureFor(errno);
        } else {
            entry.symbolicLink = S_ISLNK(status.st_mode);
            if (entry.symbolicLink && ::fstatat(handle, found->d_name, &status, 0) != 0) {
                entry.failure = failureFor(errno);
            } else {
                entry.kind = kindOf(status.st_mode);
                entry.identity = statusOf(status).identity;
            }
        }
        entries.push_back(std::move(entry));
    }
    const int code = errno;
    ::closedir(directory);
    if (code != 0) return failed(code);
    return done();
}

FileSystem::Result PosixFileSystem::createDirectory(const std::string& name, const std::string& modelledOn) {
    struct stat model {};
    // The owner may always write into it: the outputs are to go there.
    const mode_t permissions = ::stat(modelledOn.c_str(), &model) == 0 ? (model.st_mode & 07777) | S_IRWXU : 0777;
    if (::mkdir(name.c_str(), permissions) == 0) return done();
    const int code = errno;
    struct stat existing {};
    if (code == EEXIST && ::stat(name.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return done();
    // In the system's words, as mkdir gives them: a file has the name
    // ("file exists"), or a file stands where a folder on the way should
    // ("not a directory").
    if (code == ENOTDIR) return {notADirectory};
    return failed(code);
}

FileSystem::Result PosixFileSystem::commitFileSystem(const std::string& name) {
    const int handle = openRetrying(PathName::directoryOf(name), O_RDONLY | O_DIRECTORY);
    if (handle < 0) return failed(errno);
    // Since Linux 5.8 syncfs reports a failure to write back any file of
    // the file system since the handle was opened, as fsync does for one.
    const int result = ::syncfs(handle);
    const int code = errno;
    ::close(handle);
    if (result != 0) return failed(code);
    return done();
}

std::string PosixFileSystem::workingFolder() {
    // A folder deep enough for a longer name than any buffer tried gives
    // ERANGE, and the next buffer is twice as long.
    for (std::size_t size = 256; size <= (std::size_t{1} << 20U); size *= 2) {
        std::string folder(size, '\0');
        if (::getcwd(folder.data(), size) != nullptr) {
            folder.resize(std::strlen(folder.c_str()));
            return folder;
        }
        if (errno != ERANGE) return {};
    }
    return {};
}

int PosixFileSystem::standardHandle(Stream stream) {
    const auto index = static_cast<std::size_t>(stream);
    return closedAtStart_[index] ? -1 : static_cast<int>(index);
}

bool PosixFileSystem::isTerminal(Stream stream) {
    const int handle = standardHandle(stream);
    return handle >= 0 && ::isatty(handle) == 1;
}

std::size_t PosixFileSystem::columns(Stream stream) {
    winsize size{};
    const int handle = standardHandle(stream);
    if (handle < 0 || ::ioctl(handle, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

FileSystem::FileError PosixFileSystem::writeStream(Stream stream, std::string_view bytes) {
    return writeThrough(*this, standardHandle(stream), bytes);
}

std::array<bool, 3> PosixFileSystem::closedStandardDescriptors() {
    std::array<bool, 3> closed{};
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        closed[static_cast<std::size_t>(descriptor)] = ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
    }
    return closed;
}
