#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/LineWriter.h"
#include "io/FileSystem.h"

// The converted program's lines, collected in one buffer and handed to an
// open file in large writes: each line is its text followed by CR LF, as
// the interactive run writes it. Lines go into the buffer whole, and when a
// write is cut short the part of a line that reached the file is taken
// back, so a failure leaves the output holding whole lines only. The
// buffer is made once; writing a line allocates nothing.
//
// A file that is kept only whole (a temporary one, named when it is
// finished) may be written in pages instead: each write that makes room
// ends on a page of the file, the line it cuts goes on in the buffer, and
// a failure takes back that line's head too. The system keeps such a file
// in large pieces, which it also drops far sooner when a break abandons
// it.
class BufferedLineWriter : public LineWriter {
public:
    static constexpr std::size_t defaultCapacity = std::size_t{64} * 1024;

    // The pages written, where they are: writes that begin and end on
    // multiples of this size are kept by the system in pieces as large.
    static constexpr std::size_t pageSize = std::size_t{64} * 1024;
    // A buffer for writing in pages: a page, and room for the lines that
    // run past its end.
    static constexpr std::size_t pagedCapacity = pageSize + pageSize / 8;

    BufferedLineWriter(FileSystem& files, int handle, std::size_t capacity = defaultCapacity, bool inPages = false);

    // Writes the buffer out first when the line would not fit in it;
    // raises ConversionFailed (a failure to write the output) when that
    // write fails.
    void writeLine(std::string_view text) override;
    // Writes lines that stand one after the other in `bytes` from `from`
    // on, each with its CR LF, the first line ending where `ends` says and
    // each after it at the next: the same as writeLine for each, with fewer
    // copies. `taken` counts the lines taken, also when a write fails.
    void writeLines(std::string_view bytes, std::size_t from, std::span<const std::size_t> ends, std::size_t& taken);
    // Hands every buffered line to the file; raises ConversionFailed on
    // failure.
    void flush();
    // Hands the buffered lines and then these, whole lines each ended by
    // CR LF, to the file at once, without copying them. When the write is
    // cut short, all of them that reached the file is taken back.
    void writeWholeLines(std::string_view lines);
    // Asks for what the file holds so far to go to storage, without
    // waiting; safe while another thread writes.
    void startCommit();

private:
    void makeRoom(std::size_t lineSize);
    // Writes the buffer up to the last page boundary of the file in it and
    // keeps the rest; false when there is no such boundary, or the buffer
    // is no larger than a page.
    bool flushPages();
    void allocate(std::size_t capacity);
    [[noreturn]] void fail(const FileSystem::FileError& error, std::size_t bytesWritten);

    FileSystem& files_;
    int handle_;
    std::size_t capacity_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    // Where each buffered line ends in the buffer, for taking back the part
    // of a line that a failed write let through; a line takes at least its
    // CR LF.
    std::unique_ptr<std::size_t[]> lineEnds_;
    std::size_t lineCount_ = 0;
    bool inPages_;
    std::uint64_t written_ = 0;  // bytes this writer put in the file
    // The bytes of the first buffered line that are in the file already.
    std::size_t headWritten_ = 0;
};
