#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/RunError.h"

namespace {

FileSystem::Identity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::string directoryOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

}  // namespace

int PosixFileSystem::numberForErrno(int code) {
    switch (code) {
        case ENOENT: return ErrorNumber::FileNotFound;
        case ENOTDIR: return ErrorNumber::PathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY: return ErrorNumber::PathFileAccessError;
        case EMFILE:
        case ENFILE: return ErrorNumber::TooManyFiles;
        case ENOMEM: return ErrorNumber::OutOfMemory;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ErrorNumber::DiskFull;
        case EROFS: return ErrorNumber::WriteProtected;
        case EIO: return ErrorNumber::DeviceIoError;
        case ENAMETOOLONG: return ErrorNumber::BadFileName;
        default: return ErrorNumber::InternalError;
    }
}

int PosixFileSystem::numberForMissing(const std::string& name) {
    struct stat status {};
    const std::string directory = directoryOf(name);
    if (::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return ErrorNumber::FileNotFound;
    }
    return ErrorNumber::PathNotFound;
}

FileSystem::Result PosixFileSystem::openForReading(const std::string& name) {
    int handle;
    do {
        handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        const int code = errno;
        return {0, code == ENOENT ? numberForMissing(name) : numberForErrno(code)};
    }
    struct stat status {};
    if (::fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(handle);
        return {0, ErrorNumber::PathFileAccessError};
    }
    return {handle, 0};
}

FileSystem::Result PosixFileSystem::create(const std::string& name) {
    int handle;
    do {
        handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        const int code = errno;
        return {0, code == ENOENT ? numberForMissing(name) : numberForErrno(code)};
    }
    return {handle, 0};
}

FileSystem::Result PosixFileSystem::size(int handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) return {0, numberForErrno(errno)};
    return {static_cast<long long>(status.st_size), 0};
}

FileSystem::Result PosixFileSystem::read(int handle, char* into, std::size_t count) {
    ssize_t got;
    do {
        got = ::read(handle, into, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return {0, numberForErrno(errno)};
    return {static_cast<long long>(got), 0};
}

FileSystem::Result PosixFileSystem::write(int handle, const char* from, std::size_t count) {
    ssize_t put;
    do {
        put = ::write(handle, from, count);
    } while (put < 0 && errno == EINTR);
    if (put < 0) return {0, numberForErrno(errno)};
    return {static_cast<long long>(put), 0};
}

void PosixFileSystem::close(int handle) {
    ::close(handle);
}

std::optional<FileSystem::Identity> PosixFileSystem::identify(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return std::nullopt;
    return identityOf(status);
}

std::optional<FileSystem::Identity> PosixFileSystem::identify(int handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) return std::nullopt;
    return identityOf(status);
}
