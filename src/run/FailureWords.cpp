/*
 * Puts an errno value into a short phrase for the user. ENOENT is the ambiguous one, as the system
 * gives it for a missing file and for a missing directory alike. When opening, a second look at
 * the file system tells the two apart; when creating, the code alone decides. Other values go
 * through the one shared table.
 */
#include "run/FailureWords.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

bool directoryExists(const std::string& name) {
    const auto slash = name.find_last_of('/');
    // "a.txt" is looked up in ".", "/a.txt" in "/", and "in/a.txt" in "in". Without the case for
    // 0, "/a.txt" would give an empty path, which stat refuses.
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    struct stat status {};
    return ::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string FailureWords::forErrno(int code) {
    switch (code) {
        case ENOENT: return "file not found";
        case ENOTDIR: return "directory missing";
        case EACCES:
        case EPERM: return "permission denied";
        case EISDIR: return "is a directory";
        case ENOSPC: return "disk full";
        case EDQUOT: return "disk quota exceeded";
        case EFBIG: return "file too large";
        case EROFS: return "read-only file system";
        case EIO: return "input/output error";
        case ENAMETOOLONG: return "file name too long";
        case ELOOP: return "too many levels of symbolic links";
        case EMFILE:
        case ENFILE: return "too many open files";
        case ENOMEM: return "out of memory";
        case ETXTBSY: return "text file busy";
        case EPIPE: return "broken pipe";
        // The C library's own words; the program never sets a locale, so
        // they are plain English.
        default: return std::strerror(code);
    }
}

std::string FailureWords::forOpening(int code, const std::string& name) {
    if (code == ENOENT && !directoryExists(name)) return "directory missing";
    return forErrno(code);
}

std::string FailureWords::forCreating(int code) {
    return code == ENOENT ? "directory missing" : forErrno(code);
}
