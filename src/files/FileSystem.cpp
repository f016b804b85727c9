/*
 * Builds on the single file calls a write that goes on after a partial one, and a rename that
 * closes a handle afterwards, whether it succeeded or not.
 */
#include "files/FileSystem.h"

#include "errors/RunError.h"

FileSystem::FileError FileSystem::writeAll(int handle, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const Result put = write(handle, bytes.data() + written, bytes.size() - written);
        if (put.failed()) return put.error;
        // Without this, a write that takes nothing would loop forever.
        if (put.value == 0) return {ErrorNumber::DiskFull, "disk full"};
        written += static_cast<std::size_t>(put.value);
    }
    return {};
}

FileSystem::Result FileSystem::replace(int hold, const std::string& from, const std::string& to) {
    const Result renamed = rename(from, to);
    close(hold);
    return renamed;
}
