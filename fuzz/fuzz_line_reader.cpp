// Line reading from arbitrary bytes. The first byte chooses how the bytes
// are delivered (block size 1 to 128, file size known or a stream); the
// rest are the file. The lines must not depend on that choice, and the
// lines with the line ends they consumed must give back the file's data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "files/LineReader.h"
#include "files/MemoryFileSystem.h"
#include "files/RunError.h"
#include "files/TextFile.h"

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';

int errorNumberOf(LineReader& reader) {
    try {
        Text line;
        reader.readLine(line);
    } catch (const RunError& error) {
        return error.number();
    }
    return 0;
}

// Every line, read as the run reads them: atEnd before every readLine.
// Each line takes at least one byte of the file, so more lines than bytes
// means the reader no longer moves on.
std::vector<std::string> readAll(LineReader& reader, std::size_t fileBytes) {
    std::vector<std::string> lines;
    while (!reader.atEnd()) {
        require(lines.size() <= fileBytes, "every line takes at least one byte");
        Text line;
        reader.readLine(line);
        lines.push_back(line);
    }
    require(reader.atEnd(), "atEnd stays true");
    require(errorNumberOf(reader) == ErrorNumber::InputPastEnd, "reading at the end raises 62");
    require(errorNumberOf(reader) == ErrorNumber::InputPastEnd, "and again 62");
    return lines;
}

std::vector<std::string> readDelivered(std::string_view file, std::size_t blockSize, bool sizeKnown) {
    std::size_t offset = 0;
    auto source = [&](char* into, std::size_t capacity) {
        const std::size_t taken = std::min(capacity, file.size() - offset);
        std::copy_n(file.data() + offset, taken, into);
        offset += taken;
        return taken;
    };
    LineReader reader(source, blockSize, sizeKnown ? file.size() : LineReader::unknownSize);
    reader.start();
    return readAll(reader, file.size());
}

std::vector<std::string> readThroughChannel(std::string_view file) {
    MemoryFileSystem disk;
    disk.addFile("in.iso", std::string(file));
    TextFile files(disk);
    files.openInput(1, "in.iso");
    std::vector<std::string> lines;
    while (!files.atEnd(1)) {
        require(lines.size() <= file.size(), "every channel line takes at least one byte");
        lines.push_back(files.readLine(1));
    }
    return lines;
}

// Walks the data (the file up to its first byte 26) along the lines. A line
// shorter than 255 bytes was ended by a CR, which it consumed together with
// every LF right after it, or by the data end; a line of 255 bytes was cut
// there and consumed nothing more.
void checkAgainstData(const std::vector<std::string>& lines, std::string_view file) {
    const std::string_view data = file.substr(0, std::min(file.find(LineReader::endOfData), file.size()));
    require(lines.size() <= data.size(), "no more lines than data bytes");
    std::size_t at = 0;
    for (const std::string& line : lines) {
        require(line.size() <= LineReader::maxLineLength, "a line holds at most 255 bytes");
        require(line.find(LineReader::endOfData) == std::string::npos, "a line never holds byte 26");
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == carriageReturn) {
                require(i > 0 && line[i - 1] == lineFeed, "a CR in a line follows an LF");
            }
        }
        require(data.substr(at, line.size()) == line, "the line is the next bytes of the data");
        at += line.size();
        if (line.size() == LineReader::maxLineLength) continue;
        if (at == data.size()) {
            require(!line.empty(), "an empty line is ended by a CR");
            continue;
        }
        require(data[at] == carriageReturn, "a short line is ended by a CR");
        ++at;
        while (at < data.size() && data[at] == lineFeed) ++at;
    }
    require(at == data.size(), "the lines and their ends reproduce the data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t setup = bytes[0];
    const std::string_view file(reinterpret_cast<const char*>(bytes + 1), size - 1);
    const std::size_t blockSize = 1 + (setup & 0x7f);
    const bool sizeKnown = (setup & 0x80) == 0;

    const std::vector<std::string> delivered = readDelivered(file, blockSize, sizeKnown);
    checkAgainstData(delivered, file);
    require(readThroughChannel(file) == delivered, "the lines do not depend on how the bytes arrive");
    return 0;
}
