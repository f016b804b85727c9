#pragma once

#include <cstddef>
#include <string_view>

#include "io/FileSystem.h"

// The program's standard streams: their handles, whether each is a
// terminal, and the writing of report lines to them. The handles belong to
// the file system that comes with these streams, so that its operations
// (the status of a stream, reading and writing a converted program) work
// on them too.
class StandardStreams {
public:
    enum class Stream { Input, Output, Error };

    // What writing to a stream the program was started without comes to.
    static constexpr FileSystem::FileError closed{ErrorNumber::InternalError, "bad file descriptor"};

    virtual ~StandardStreams() = default;

    // The handle of a stream, or -1 when the program was started with it
    // closed.
    virtual int standardHandle(Stream stream) = 0;
    // Whether a stream is a terminal, where colour is wanted.
    virtual bool isTerminal(Stream stream) = 0;
    // The columns of a stream that is a terminal, asked anew at each call
    // so that a resized window counts at once; 0 when it is none, or the
    // system does not say.
    virtual std::size_t columns(Stream) { return 0; }
    // Writes all the bytes to a stream, in as many writes as it takes.
    virtual FileSystem::FileError writeStream(Stream stream, std::string_view bytes) = 0;

protected:
    // Writes all the bytes to the stream whose handle `files` gave out, or
    // fails with `closed` when there is none.
    static FileSystem::FileError writeThrough(FileSystem& files, int handle, std::string_view bytes);
};
