#pragma once

#include <sys/types.h>

#include <string>

#include "platform/OutputSink.h"

class SignalWatch;

// Writes to an output file descriptor, the terminal or whatever standard
// output is. Once a write fails (the terminal has gone, the pipe's reader
// has left, the disk is full) every later write is dropped and the failure
// is kept: the program ends by it at its next break point, as batch mode
// ends when standard output fails (see failure()). A pipe whose reader has
// left records SIGPIPE, so that the program ends by that signal, unless
// the program was started with SIGPIPE ignored.
//
// A write that cannot proceed (a terminal that stops reading: a stalled
// link, a full buffer; a pipe whose reader stalls) never holds the program:
// the write waits for room, and is abandoned once a signal that ends the
// program is recorded. A terminal is written through a description of its
// own, opened non-blocking, so that its flags are not those of the shell's.
// A pipe's description is shared with the shell and whoever else holds the
// pipe and stays blocking: the write waits in a poll for room and then
// writes at most PIPE_BUF bytes, which a pipe that polls writable always
// takes whole. A socket is written with a per-call non-blocking send.
// A terminal write abandoned in the middle of an escape sequence or of a
// character keeps the rest of that one: it goes out first with the next
// write (the hand-back), which waits behind it, so that the terminal never
// reads half a sequence followed by something else.
// While the program is in the background the terminal is the shell's, and
// nothing is written to it; the continue that brings it back repaints.
class DescriptorOutput final : public OutputSink {
public:
    // signals, when given, tells a write when to give up waiting.
    explicit DescriptorOutput(int outputFd, SignalWatch* signals = nullptr);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    void write(std::string_view bytes) override;
    bool everythingWritten() const override { return everythingWritten_; }
    bool gone() const { return gone_; }
    // The error number of the write that failed; 0 while none has.
    int failure() const { return failure_; }
    // A reader that leaves records SIGPIPE with the signals given.
    void endBySigpipeWhenReaderLeaves() { sigpipeEnds_ = true; }
    // Whether the failure is the reader's leaving, recorded as SIGPIPE.
    bool failureEndsBySignal() const { return failure_ != 0 && sigpipeRecorded_; }
    // The descriptor the bytes go to.
    int descriptor() const { return ownFd_ >= 0 ? ownFd_ : outputFd_; }

private:
    enum class Kind {
        Terminal,  // through a non-blocking description of its own, when one opens
        Pipe,      // a pipe or FIFO: a poll for room, then a bounded blocking write
        Socket,    // a send that does not block
        Other,     // a file or device, written as it is
    };

    // Whether every byte went out.
    bool writeAll(std::string_view bytes);
    ssize_t writePiece(int fd, std::string_view bytes) const;
    bool waitForRoom(int fd);
    void fail(int error);

    int outputFd_;
    int ownFd_ = -1;
    Kind kind_ = Kind::Other;
    SignalWatch* signals_;
    bool gone_ = false;
    bool everythingWritten_ = true;
    int failure_ = 0;
    bool sigpipeEnds_ = false;
    bool sigpipeRecorded_ = false;
    std::string unfinished_;
};
