/*
 * Refuses a negative handle; otherwise hands all the bytes to the file system.
 */
#include "io/StandardStreams.h"

FileSystem::FileError StandardStreams::writeThrough(FileSystem& files, int handle, std::string_view bytes) {
    if (handle < 0) return closed;
    std::size_t written = 0;
    return files.writeAll(handle, bytes, written);
}
