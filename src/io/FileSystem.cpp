/*
 * Builds whole writes and the replacing of a held file on the virtual primitives, and gives the
 * optional operations defaults that fail with a fixed error, which a caller can tell from a
 * failure of the system.
 */
#include "io/FileSystem.h"

#include "core/RunError.h"

FileSystem::FileError FileSystem::writeAll(int handle, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const Transferred put = write(handle, bytes.data() + written, bytes.size() - written);
        // The count in `written` stands on failure, covering the writes that succeeded before.
        if (put.failed()) return put.error;
        // Without this, a write that takes nothing would repeat forever.
        if (put.bytes == 0) return {ErrorNumber::DiskFull, "disk full"};
        written += put.bytes;
    }
    return {};
}

FileSystem::Result FileSystem::replace(int hold, const std::string& from, const std::string& to) {
    const Result renamed = rename(from, to);
    // Closed even when the rename failed, so the caller must not use `hold` again.
    close(hold);
    return renamed;
}

FileSystem::Opened FileSystem::createUnnamed(const std::string&) {
    return {-1, noUnnamedFiles};
}

FileSystem::Opened FileSystem::createScratch() {
    return {-1, noUnnamedFiles};
}

FileSystem::Transferred FileSystem::readAt(int, std::uint64_t, char*, std::size_t) {
    return {0, noUnnamedFiles};
}

FileSystem::Result FileSystem::nameUnnamed(int, const std::string&) {
    return {noUnnamedFiles};
}

FileSystem::Result FileSystem::renameNew(const std::string&, const std::string&) {
    return {noRenameKeepingAFile};
}

FileSystem::Result FileSystem::nameTemporarily(int, const std::string&, std::string&) {
    return {noUnnamedFiles};
}
