// Line reading from arbitrary bytes. The first byte chooses how the bytes
// are delivered (block size 1 to 128, file size known or a stream); the
// rest are the file. The lines must not depend on that choice nor on the
// way they are taken (a copy with readLine, a view with nextLine, a
// channel), and they must be the lines a plain reading of the line format
// gives, up to a line longer than 255 bytes, which fails with 63. Once
// they are read, what the reader leaves unread is the file from its first
// byte 26 on, and it tells whether the data ended inside the last line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "core/RunError.h"
#include "io/LineReader.h"
#include "io/TextFile.h"
#include "support/MemoryFileSystem.h"

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';

struct Lines {
    std::vector<std::string> lines;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;  // line and column, from 1
    bool tooLong = false;                                         // a line longer than 255 bytes ended the reading
    bool endedInsideLine = false;                                 // the data ended in the last line, not after its CR
    bool operator==(const Lines&) const = default;
};

// The line format read the plain way, byte by byte: a CR or an LF ends a
// line; the LFs right after a line's CR are skipped; a byte 26 or the end
// of the file ends the data. Each line's place counts the LFs before it and
// the bytes since the last of them.
Lines referenceLines(std::string_view file) {
    const std::string_view data = file.substr(0, std::min(file.find(LineReader::endOfData), file.size()));
    Lines result;
    std::size_t at = 0;
    auto placeOf = [data](std::size_t start) {
        const std::string_view before = data.substr(0, start);
        const std::size_t lastLineFeed = before.rfind(lineFeed);
        return std::pair<std::uint64_t, std::uint64_t>(
            static_cast<std::uint64_t>(std::count(before.begin(), before.end(), lineFeed)) + 1,
            lastLineFeed == std::string_view::npos ? start + 1 : start - lastLineFeed);
    };
    while (at < data.size()) {
        std::string line;
        bool endedByCr = false;
        bool ended = false;
        const std::pair<std::uint64_t, std::uint64_t> place = placeOf(at);
        while (at < data.size()) {
            const char byte = data[at];
            ++at;
            if (byte == carriageReturn || byte == lineFeed) {
                endedByCr = byte == carriageReturn;
                ended = true;
                break;
            }
            line.push_back(byte);
        }
        if (line.size() > LineReader::maxLineLength) {
            result.tooLong = true;
            result.endedInsideLine = false;
            return result;
        }
        if (endedByCr) {
            while (at < data.size() && data[at] == lineFeed) ++at;
        }
        result.endedInsideLine = !ended;
        result.lines.push_back(line);
        result.places.push_back(place);
    }
    return result;
}

int errorNumberOf(LineReader& reader) {
    try {
        Text line;
        reader.readLine(line);
    } catch (const RunError& error) {
        return error.number();
    }
    return 0;
}

// Every line, as the run reads them: atEnd before every line. Each line
// takes at least one byte of the file, so more lines than bytes means the
// reader no longer moves on.
template <class TakeLine>
Lines readAll(LineReader& reader, std::size_t fileBytes, TakeLine takeLine) {
    Lines result;
    try {
        while (!reader.atEnd()) {
            require(result.lines.size() <= fileBytes, "every line takes at least one byte");
            const LineReader::Place place = reader.nextPlace();
            result.lines.push_back(takeLine(reader));
            result.places.emplace_back(place.line, place.column);
        }
    } catch (const RunError& error) {
        require(error.number() == ErrorNumber::LineTooLong, "only a long line fails");
        result.tooLong = true;
        return result;
    }
    require(reader.atEnd(), "atEnd stays true");
    result.endedInsideLine = reader.endedInsideLine();
    require(errorNumberOf(reader) == ErrorNumber::InputPastEnd, "reading at the end raises 62");
    require(errorNumberOf(reader) == ErrorNumber::InputPastEnd, "and again 62");
    return result;
}

template <class TakeLine>
Lines readDelivered(std::string_view file, std::size_t blockSize, bool sizeKnown, TakeLine takeLine) {
    std::size_t offset = 0;
    auto source = [&](char* into, std::size_t capacity) {
        const std::size_t taken = std::min(capacity, file.size() - offset);
        std::copy_n(file.data() + offset, taken, into);
        offset += taken;
        return taken;
    };
    LineReader reader(source, blockSize, sizeKnown ? file.size() : LineReader::unknownSize);
    reader.start();
    Lines lines = readAll(reader, file.size(), takeLine);
    if (!lines.tooLong) {
        std::string unread(reader.unreadBytes());
        if (!reader.sourceUsedUp()) unread.append(file.substr(offset));
        const std::size_t mark = file.find(LineReader::endOfData);
        require(unread == (mark == std::string_view::npos ? std::string_view() : file.substr(mark)),
                "what is left unread is the file from its first byte 26 on");
    }
    return lines;
}

Lines readThroughChannel(std::string_view file) {
    MemoryFileSystem disk;
    disk.addFile("in.iso", std::string(file));
    TextFile files(disk);
    files.openInput(1, "in.iso");
    return readAll(files.reader(1), file.size(), [](LineReader& reader) {
        Text line;
        reader.readLine(line);
        return line;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t setup = bytes[0];
    const std::string_view file(reinterpret_cast<const char*>(bytes + 1), size - 1);
    const std::size_t blockSize = 1 + (setup & 0x7f);
    const bool sizeKnown = (setup & 0x80) == 0;

    const Lines copied = readDelivered(file, blockSize, sizeKnown, [](LineReader& reader) {
        Text line;
        reader.readLine(line);
        return line;
    });
    const Lines viewed = readDelivered(file, blockSize, sizeKnown, [](LineReader& reader) {
        Text spill;
        return std::string(reader.nextLine(spill));
    });
    require(copied == referenceLines(file), "the lines and their places are those of the line format");
    require(viewed == copied, "a view gives the same lines as a copy");
    require(readThroughChannel(file) == copied, "the lines do not depend on how the bytes arrive");
    return 0;
}
