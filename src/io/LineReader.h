#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/Text.h"
#include "io/LineFraming.h"

// The line format of an input file (LineFraming's reading rules), over a
// source read block by block: CR LF, CR alone and LF alone end a line; LFs
// directly after a line's CR are skipped; a byte 26 (Ctrl-Z) ends the data
// wherever it stands and is never consumed. A line holds at most 255 bytes:
// a longer one raises RunError 63 instead of coming back in pieces.
//
// It tells where each line stands in the file as an editor counts it: on
// the line after so many LF bytes, at the byte column after the last of
// them.
class LineReader {
public:
    // Where a byte stands in the file: `line` is the number of LF bytes
    // before it, plus one; `column` the number of bytes between the last of
    // them and it, plus one.
    struct Place {
        std::uint64_t line = 1;
        std::uint64_t column = 1;

        // This place, counted in bytes that begin at `start` of the file, as
        // counted from the file's first byte.
        constexpr Place inFileFrom(Place start) const {
            if (line == 1) return {start.line, start.column + column - 1};
            return {start.line + line - 1, column};
        }
        friend bool operator==(const Place&, const Place&) = default;
    };

    static constexpr std::size_t maxLineLength = 255;
    static constexpr char endOfData = LineFraming::endOfData;
    static constexpr std::uint64_t unknownSize = UINT64_MAX;

    // Fills `into` with at most `capacity` bytes and returns how many came;
    // raises RunError on failure. Fewer than `capacity` means the end.
    using BlockSource = std::function<std::size_t(char* into, std::size_t capacity)>;

    // `fileSize` is the size taken at opening, or unknownSize for a stream.
    LineReader(BlockSource source, std::size_t blockSize, std::uint64_t fileSize);

    // Reads the first block. The source's first byte stands at `first` of
    // the file, or begins it.
    void start(Place first);
    void start();
    // True when no further line can be read.
    bool atEnd();
    // The next line without its line end; raises 62 when no data is left
    // and 63 when the line is longer than 255 bytes.
    void readLine(Text& line);
    // The same line as readLine gives, seen where it stands in the buffer
    // when it lies there whole, or else made in `spill`. The view holds
    // until the next read.
    std::string_view nextLine(Text& spill);

    // Once atEnd: the bytes of the buffer from the byte 26 that ended the
    // data on (none when the data ended with the file), the end mark left
    // out; and whether the source has nothing more behind them.
    std::string_view unreadBytes() const;
    bool sourceUsedUp() const { return lastBlockShort_; }
    // Whether the last line ended where the data end rather than with a CR:
    // then a byte 26 that ended the data stood inside that line.
    bool endedInsideLine() const { return endedInsideLine_; }
    // Where the next line begins: past the line end of the last one read
    // and the LFs skipped behind it.
    Place nextPlace() const { return {lineFeeds_ + 1, column_ + 1}; }

private:
    void refill();
    void refuseLongerLine(const Text& line);
    void passLineEnd(std::size_t bytes, std::uint64_t lineFeeds);
    void endLine(const Text& line, char end);
    void endLineAtMark(const Text& line);
    void skipLineFeeds();
    bool bufferUsedUp() const { return next_ == count_; }

    BlockSource source_;
    std::size_t blockSize_;
    std::uint64_t fileSize_;
    // One block, room for the end mark, and padding for whole 16-byte loads.
    static constexpr std::size_t loadPadding = 16;
    std::vector<char> buffer_;
    std::size_t count_ = 0;  // bytes in the buffer, the end mark included
    std::size_t next_ = 0;   // index of the next unread byte
    std::uint64_t bytesRead_ = 0;
    bool lastBlockShort_ = false;
    bool endedInsideLine_ = false;
    // Where the next unread byte stands: the LFs before it, and the bytes
    // between the last of them and it.
    std::uint64_t lineFeeds_ = 0;
    std::uint64_t column_ = 0;
};
