/*
 * Packs lines into one buffer and writes it to the handle when the next line does not fit. The
 * ends in lineEnds_ change together with buffer_ and used_, so a short write can be traced back to
 * the last whole line. makeRoom chooses between growing, writing up to a page boundary and a full
 * flush. A failed write of the buffer goes through fail, which empties it and throws.
 */
#include "output/BufferedLineWriter.h"

#include <algorithm>
#include <cstring>

#include "core/ConversionFailure.h"
#include "io/LineFraming.h"

namespace {
// A line takes at least its CR LF.
constexpr std::size_t lineEndSize = LineFraming::lineEnd.size();
}  // namespace

BufferedLineWriter::BufferedLineWriter(FileSystem& files, int handle, std::size_t capacity, bool inPages)
    : files_(files), handle_(handle), inPages_(inPages) {
    allocate(std::max(capacity, lineEndSize));
}

void BufferedLineWriter::allocate(std::size_t capacity) {
    capacity_ = capacity;
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    // Enough for the shortest lines: 65536 bytes hold at most 32768 bare CR LF pairs.
    lineEnds_ = std::make_unique_for_overwrite<std::size_t[]>(capacity_ / lineEndSize);
}

void BufferedLineWriter::writeLine(std::string_view text) {
    const std::size_t lineSize = LineFraming::framedSize(text);
    if (used_ + lineSize > capacity_) makeRoom(lineSize);
    LineFraming::put(buffer_.get() + used_, text);
    used_ += lineSize;
    lineEnds_[lineCount_++] = used_;
}

void BufferedLineWriter::writeLines(std::string_view bytes, std::size_t from, std::span<const std::size_t> ends,
                                    std::size_t& taken) {
    taken = 0;
    while (taken < ends.size()) {
        // The lines that fit in the room left go in with one copy.
        const auto first = ends.begin() + static_cast<std::ptrdiff_t>(taken);
        // The ends must ascend. With capacity_ 10, used_ 4, from 0 and ends 3, 6, 9 the limit is
        // 6: two lines are copied, their buffer ends become 7 and 10, and the third waits for
        // makeRoom.
        const auto past = std::upper_bound(first, ends.end(), from + (capacity_ - used_));
        if (past == first) {
            makeRoom(ends[taken] - from);
            continue;
        }
        const std::size_t until = *(past - 1);
        std::memcpy(buffer_.get() + used_, bytes.data() + from, until - from);
        for (auto end = first; end != past; ++end) lineEnds_[lineCount_++] = used_ + (*end - from);
        used_ += until - from;
        from = until;
        taken += static_cast<std::size_t>(past - first);
    }
}

void BufferedLineWriter::makeRoom(std::size_t lineSize) {
    // Only a line longer than the whole buffer makes it grow.
    if (lineSize > capacity_) {
        // allocate drops the old contents, so they must be written first.
        flush();
        allocate(lineSize);
        return;
    }
    if (flushPages() && used_ + lineSize <= capacity_) return;
    flush();
}

bool BufferedLineWriter::flushPages() {
    if (!inPages_ || capacity_ <= pageSize) return false;
    // Counted from this writer's first byte: with written_ 0 and used_ 70000 the boundary is
    // 65536, and 4464 bytes stay buffered.
    const std::uint64_t boundary = (written_ + used_) / pageSize * pageSize;
    if (boundary <= written_) return false;
    const auto cut = static_cast<std::size_t>(boundary - written_);
    std::size_t written = 0;
    const FileSystem::FileError failure = files_.writeAll(handle_, {buffer_.get(), cut}, written);
    if (failure.number != 0) fail(failure, written);
    written_ += cut;
    // The lines that ended before the cut are in the file; the one it cut
    // has its head there.
    const std::size_t wholeLines = LineFraming::wholeLinesWithin({lineEnds_.get(), lineCount_}, cut);
    // wholeLines is a byte offset, not a count: ends 65000 and 66000 with a cut at 65536 give a
    // head of 536. A line cut a second time adds to its earlier head.
    headWritten_ = wholeLines == 0 ? headWritten_ + cut : cut - wholeLines;
    std::size_t kept = 0;
    for (std::size_t line = 0; line < lineCount_; ++line) {
        if (lineEnds_[line] > cut) lineEnds_[kept++] = lineEnds_[line] - cut;
    }
    lineCount_ = kept;
    used_ -= cut;
    // The ranges overlap when the rest is longer than the cut, hence memmove.
    std::memmove(buffer_.get(), buffer_.get() + cut, used_);
    return true;
}

void BufferedLineWriter::flush() {
    std::size_t written = 0;
    const FileSystem::FileError failure = files_.writeAll(handle_, {buffer_.get(), used_}, written);
    if (failure.number != 0) fail(failure, written);
    written_ += used_;
    used_ = 0;
    lineCount_ = 0;
    headWritten_ = 0;
}

void BufferedLineWriter::writeWholeLines(std::string_view lines) {
    // Keeps the order of lines, and leaves only bytes of `lines` to take back below.
    flush();
    std::size_t written = 0;
    const FileSystem::FileError failure = files_.writeAll(handle_, lines, written);
    written_ += written;
    if (failure.number == 0) return;
    files_.cutBack(handle_, written);
    throw ConversionFailed(ConversionFailure::ofFile(ConversionFailure::Cause::WriteOutput, failure));
}

void BufferedLineWriter::startCommit() {
    files_.startCommit(handle_);
}

void BufferedLineWriter::fail(const FileSystem::FileError& error, std::size_t bytesWritten) {
    // With ends 10 and 25 and 18 bytes written, 10 stay and 8 are taken back.
    const std::size_t wholeLines = LineFraming::wholeLinesWithin({lineEnds_.get(), lineCount_}, bytesWritten);
    // Short of the first line's end, its head in the file goes as well.
    files_.cutBack(handle_, bytesWritten - wholeLines + (wholeLines == 0 ? headWritten_ : 0));
    // Nothing of this buffer is offered again.
    used_ = 0;
    lineCount_ = 0;
    headWritten_ = 0;
    throw ConversionFailed(ConversionFailure::ofFile(ConversionFailure::Cause::WriteOutput, error));
}
