#include "files/LineReader.h"

#include <algorithm>
#include <cstring>

#include "files/RunError.h"

namespace {

// The length of the run of bytes before the first CR or end mark.
std::size_t runBeforeCrOrEnd(const char* from, std::size_t span) {
    const void* cr = std::memchr(from, '\r', span);
    const std::size_t upToCr = cr == nullptr ? span : static_cast<std::size_t>(static_cast<const char*>(cr) - from);
    const void* mark = std::memchr(from, LineReader::endOfData, upToCr);
    return mark == nullptr ? upToCr : static_cast<std::size_t>(static_cast<const char*>(mark) - from);
}

}  // namespace

LineReader::LineReader(BlockSource source, std::size_t blockSize, std::uint64_t fileSize)
    : source_(std::move(source)), blockSize_(blockSize), fileSize_(fileSize), buffer_(blockSize + 1) {}

void LineReader::start() {
    refill();
}

void LineReader::refill() {
    const std::size_t got = source_(buffer_.data(), blockSize_);
    bytesRead_ += got;
    count_ = got;
    next_ = 0;
    // A short block is the physical end of the data: mark it.
    if (got < blockSize_) buffer_[count_++] = endOfData;
}

bool LineReader::atEnd() {
    if (!bufferUsedUp()) return buffer_[next_] == endOfData;
    if (fileSize_ != unknownSize && bytesRead_ >= fileSize_) return true;
    // The used-up buffer may have stopped right before a byte 26 (a line cut
    // at 255 bytes at the end of a block): look at the next block, which the
    // next line would read anyway, rather than promise a line that is not
    // there. A stream has no size to compare with and is looked at the same way.
    refill();
    return buffer_[next_] == endOfData;
}

void LineReader::readLine(Text& line) {
    line.clear();
    for (;;) {
        if (bufferUsedUp()) refill();
        // Take the run of ordinary bytes up to the next CR or end mark at once.
        const char* from = buffer_.data() + next_;
        const std::size_t room = maxLineLength - line.size();
        const std::size_t span = std::min(count_ - next_, room);
        const std::size_t run = runBeforeCrOrEnd(from, span);
        line.append(from, run);
        next_ += run;
        if (line.size() == maxLineLength) return;
        if (bufferUsedUp()) continue;

        const char byte = buffer_[next_];
        if (byte == endOfData) {
            if (line.empty()) raiseRunError(ErrorNumber::InputPastEnd);
            return;
        }
        // A CR right after a collected LF belongs to the line.
        if (!line.empty() && line.back() == '\n') {
            line.push_back(byte);
            ++next_;
            if (line.size() == maxLineLength) return;
            continue;
        }
        ++next_;
        break;
    }
    // The line was ended by a CR: skip every LF that follows it.
    for (;;) {
        if (bufferUsedUp()) {
            if (fileSize_ != unknownSize && bytesRead_ >= fileSize_) return;
            refill();
        }
        if (buffer_[next_] != '\n') return;
        ++next_;
    }
}
