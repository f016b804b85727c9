#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "translation/LineWriter.h"

// The converted program's lines, collected in one buffer and handed to a
// file descriptor in large writes: each line is its text followed by CR LF,
// as the interactive run writes it. Only whole lines ever stand in the
// buffer, so a failure leaves the output holding whole lines only: when a
// write is cut short, a regular file is cut back to the last whole line
// that reached it. The buffer is made once; writing a line allocates
// nothing.
class BufferedLineWriter : public LineWriter {
public:
    static constexpr std::size_t defaultCapacity = std::size_t{64} * 1024;

    explicit BufferedLineWriter(int descriptor, std::size_t capacity = defaultCapacity);

    // Writes the buffer out first when the line would not fit in it;
    // raises RunError when that write fails.
    void writeLine(std::string_view text) override;
    // Hands every buffered line to the descriptor; raises RunError on
    // failure. Called on close, after a failure too.
    void flush();

    // The errno of the failed write, or 0 while every write succeeded.
    int failure() const { return failure_; }

private:
    void makeRoom(std::size_t lineSize);
    void allocate(std::size_t capacity);
    [[noreturn]] void fail(int code, std::size_t bytesWritten);
    void keepWholeLines(std::size_t bytesWritten);

    int descriptor_;
    std::size_t capacity_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    // Where each buffered line ends in the buffer, for cutting a failed
    // write back to a line end; a line takes at least its CR LF.
    std::unique_ptr<std::size_t[]> lineEnds_;
    std::size_t lineCount_ = 0;
    int failure_ = 0;
};
