#include "run/BufferedLineWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/RunError.h"
#include "platform/posix/PosixFileSystem.h"

namespace {
constexpr std::size_t lineEndSize = 2;
}  // namespace

BufferedLineWriter::BufferedLineWriter(int descriptor, std::size_t capacity) : descriptor_(descriptor) {
    allocate(std::max(capacity, lineEndSize));
}

void BufferedLineWriter::allocate(std::size_t capacity) {
    capacity_ = capacity;
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    lineEnds_ = std::make_unique_for_overwrite<std::size_t[]>(capacity_ / lineEndSize);
}

void BufferedLineWriter::writeLine(std::string_view text) {
    const std::size_t lineSize = text.size() + lineEndSize;
    if (used_ + lineSize > capacity_) makeRoom(lineSize);
    char* const at = buffer_.get() + used_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    used_ += lineSize;
    lineEnds_[lineCount_++] = used_;
}

void BufferedLineWriter::makeRoom(std::size_t lineSize) {
    flush();
    // Only a line longer than the whole buffer makes it grow.
    if (lineSize > capacity_) allocate(lineSize);
}

void BufferedLineWriter::flush() {
    std::size_t written = 0;
    while (written < used_) {
        const ssize_t put = ::write(descriptor_, buffer_.get() + written, used_ - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            fail(errno, written);
        }
        // A write that takes nothing although bytes were offered means the
        // device has no room left.
        if (put == 0) fail(ENOSPC, written);
        written += static_cast<std::size_t>(put);
    }
    used_ = 0;
    lineCount_ = 0;
}

void BufferedLineWriter::fail(int code, std::size_t bytesWritten) {
    failure_ = code;
    keepWholeLines(bytesWritten);
    // Nothing of this buffer is offered again.
    used_ = 0;
    lineCount_ = 0;
    raiseRunError(PosixFileSystem::numberForErrno(code));
}

void BufferedLineWriter::keepWholeLines(std::size_t bytesWritten) {
    const std::size_t* const ends = lineEnds_.get();
    const std::size_t* const after = std::upper_bound(ends, ends + lineCount_, bytesWritten);
    const std::size_t wholeLines = after == ends ? 0 : *(after - 1);
    if (wholeLines == bytesWritten) return;
    // Only a regular file can be cut back; a pipe keeps what it took. The
    // cut is measured back from where the write stopped, so that a file
    // that held data before (standard output appending to a file) keeps it.
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) return;
    const off_t stoppedAt = ::lseek(descriptor_, 0, SEEK_CUR);
    const auto partialLine = static_cast<off_t>(bytesWritten - wholeLines);
    if (stoppedAt >= partialLine) {
        [[maybe_unused]] const int ignored = ::ftruncate(descriptor_, stoppedAt - partialLine);
    }
}
