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
// the interactive run writes it. Only whole lines ever stand in the buffer,
// and when a write is cut short the part of a line that reached the file is
// taken back, so a failure leaves the output holding whole lines only. The
// buffer is made once; writing a line allocates nothing.
class BufferedLineWriter : public LineWriter {
public:
    static constexpr std::size_t defaultCapacity = std::size_t{64} * 1024;

    BufferedLineWriter(FileSystem& files, int handle, std::size_t capacity = defaultCapacity);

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
};
