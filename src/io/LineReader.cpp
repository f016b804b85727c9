#include "io/LineReader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/RunError.h"
#include "io/LineFraming.h"

namespace {

// The length of the run of bytes before the first CR, LF or end mark. The
// buffer has room for a whole 16-byte load past any run, so runs are
// scanned sixteen bytes at a time and hits past the run are masked off.
std::size_t runBeforeLineEndOrMark(const char* from, std::size_t span) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(LineFraming::carriageReturn);
    const __m128i lf = _mm_set1_epi8(LineFraming::lineFeed);
    const __m128i mark = _mm_set1_epi8(LineReader::endOfData);
    for (std::size_t at = 0; at < span; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ends, _mm_cmpeq_epi8(bytes, mark))));
        if (span - at < 16) hits &= (1u << (span - at)) - 1;
        if (hits != 0) return at + static_cast<std::size_t>(__builtin_ctz(hits));
    }
    return span;
#else
    for (std::size_t at = 0; at < span; ++at) {
        if (LineFraming::endsLine(from[at]) || from[at] == LineReader::endOfData) return at;
    }
    return span;
#endif
}

}  // namespace

LineReader::LineReader(BlockSource source, std::size_t blockSize, std::uint64_t fileSize)
    : source_(std::move(source)), blockSize_(blockSize), fileSize_(fileSize), buffer_(blockSize + 1 + loadPadding) {}

void LineReader::start() {
    start(Place{});
}

void LineReader::start(Place first) {
    lineFeeds_ = first.line - 1;
    column_ = first.column - 1;
    refill();
}

void LineReader::refill() {
    const std::size_t got = source_(buffer_.data(), blockSize_);
    bytesRead_ += got;
    count_ = got;
    next_ = 0;
    // A short block is the physical end of the data: mark it.
    lastBlockShort_ = got < blockSize_;
    if (lastBlockShort_) buffer_[count_++] = endOfData;
}

std::string_view LineReader::unreadBytes() const {
    const std::size_t end = lastBlockShort_ ? count_ - 1 : count_;
    if (next_ >= end) return {};
    return {buffer_.data() + next_, end - next_};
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

std::string_view LineReader::nextLine(Text& spill) {
    // The common line: shorter than 255, with its line end, the LFs skipped
    // after it and the next byte in the buffer too. Anything else takes the
    // general way from the same place.
    const char* from = buffer_.data() + next_;
    const std::size_t span = std::min(count_ - next_, maxLineLength);
    const std::size_t run = runBeforeLineEndOrMark(from, span);
    if (run < span && LineFraming::endsLine(from[run])) {
        std::size_t after = next_ + run + 1;
        std::uint64_t lineFeeds = from[run] == LineFraming::lineFeed ? 1 : 0;
        if (LineFraming::skipsLineFeedsAfter(from[run])) {
            while (after < count_ && buffer_[after] == LineFraming::lineFeed) ++after;
            lineFeeds += after - (next_ + run + 1);
        }
        if (after < count_) {
            next_ = after;
            passLineEnd(run + 1, lineFeeds);
            return {from, run};
        }
    }
    readLine(spill);
    return spill;
}

void LineReader::passLineEnd(std::size_t bytes, std::uint64_t lineFeeds) {
    lineFeeds_ += lineFeeds;
    column_ = lineFeeds == 0 ? column_ + bytes : 0;
}

void LineReader::readLine(Text& line) {
    line.clear();
    for (;;) {
        if (bufferUsedUp()) refill();
        // Take the run of ordinary bytes up to the next line end or end mark at once.
        const char* from = buffer_.data() + next_;
        const std::size_t room = maxLineLength - line.size();
        const std::size_t span = std::min(count_ - next_, room);
        const std::size_t run = runBeforeLineEndOrMark(from, span);
        line.append(from, run);
        next_ += run;
        if (line.size() == maxLineLength) {
            refuseLongerLine(line);
            return;
        }
        if (bufferUsedUp()) continue;

        const char byte = buffer_[next_];
        if (byte == endOfData) {
            if (line.empty()) raiseRunError(ErrorNumber::InputPastEnd);
            endLineAtMark(line);
            return;
        }
        endLine(line, byte);
        return;
    }
}

void LineReader::endLineAtMark(const Text& line) {
    endedInsideLine_ = true;
    passLineEnd(line.size(), 0);
}

void LineReader::endLine(const Text& line, char end) {
    ++next_;
    passLineEnd(line.size() + 1, end == LineFraming::lineFeed ? 1 : 0);
    if (LineFraming::skipsLineFeedsAfter(end)) skipLineFeeds();
}

void LineReader::refuseLongerLine(const Text& line) {
    // A line of 255 bytes must end right there: with its line end, or with
    // the data. Anything else makes it a longer block, whose pieces would be
    // other NC blocks.
    if (bufferUsedUp()) {
        if (fileSize_ != unknownSize && bytesRead_ >= fileSize_) {
            endLineAtMark(line);
            return;
        }
        refill();
    }
    const char byte = buffer_[next_];
    if (byte == endOfData) {
        endLineAtMark(line);
        return;
    }
    if (LineFraming::endsLine(byte)) {
        endLine(line, byte);
        return;
    }
    raiseRunError(ErrorNumber::LineTooLong);
}

void LineReader::skipLineFeeds() {
    // The line was ended by a CR: skip every LF that follows it.
    for (;;) {
        if (bufferUsedUp()) {
            if (fileSize_ != unknownSize && bytesRead_ >= fileSize_) return;
            refill();
        }
        if (buffer_[next_] != LineFraming::lineFeed) return;
        ++next_;
        passLineEnd(1, 1);
    }
}
