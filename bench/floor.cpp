// bench_floor: the least a conversion can cost under the channel rules.
//
//   bench_floor INPUT OUTPUT
//
// Makes exactly the system calls that the rules for the text files demand
// of a conversion, and nothing else: a counting pass that reads INPUT in
// blocks of 64 KiB to its end, then a second pass in blocks of 64 KiB that
// writes the output lines to OUTPUT, each its text and then CR LF, in
// writes of up to 64 KiB of whole lines.
// It splits lines as a conversion does (CR LF and CR end a line, the LFs
// after a CR are skipped, byte 26 ends the data) and, like the conversion,
// writes nothing for lines of 0 or 1 characters; every other line is
// written as it stands, untranslated. A line longer than 255 bytes, which
// fails a conversion, is only cut into pieces here: the benchmark's
// programs have none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr std::size_t blockSize = std::size_t{64} * 1024;
constexpr std::size_t maxLineLength = 255;
constexpr char endOfData = 26;

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::_Exit(1);
}

void writeAll(int handle, const char* from, std::size_t count) {
    if (::write(handle, from, count) != static_cast<ssize_t>(count)) fail("write");
}

// Reads the file in blocks of blockSize bytes, from the first block taken at opening
// until every byte of its size has been read or a short block comes, and
// hands each line to onLine; afterOpening runs once the first block is in,
// where a conversion opens its output.
void readLines(const char* name, const std::function<void()>& afterOpening,
               const std::function<void(const char*, std::size_t)>& onLine) {
    const int handle = ::open(name, O_RDONLY | O_CLOEXEC);
    if (handle < 0) fail(name);
    struct stat status {};
    if (::fstat(handle, &status) != 0) fail(name);
    const auto size = static_cast<std::uint64_t>(status.st_size);

    static char block[blockSize];
    char line[maxLineLength];
    std::size_t length = 0;
    bool afterCr = false;
    std::uint64_t bytesRead = 0;
    bool dataEnded = false;
    bool firstBlock = true;
    do {
        const ssize_t got = ::read(handle, block, blockSize);
        if (got < 0) fail(name);
        if (firstBlock) afterOpening();
        firstBlock = false;
        bytesRead += static_cast<std::uint64_t>(got);
        for (ssize_t index = 0; index < got && !dataEnded; ++index) {
            const char byte = block[index];
            if (byte == endOfData) {
                dataEnded = true;
            } else if (byte == '\r' && (length == 0 || line[length - 1] != '\n')) {
                onLine(line, length);
                length = 0;
                afterCr = true;
            } else if (byte == '\n' && afterCr) {
                // an LF after the line's CR belongs to its line end
            } else {
                afterCr = false;
                line[length++] = byte;
                if (length == maxLineLength) {
                    onLine(line, length);
                    length = 0;
                }
            }
        }
        if (static_cast<std::size_t>(got) < blockSize) break;
    } while (!dataEnded && bytesRead < size);
    if (length > 0) onLine(line, length);
    ::close(handle);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_floor INPUT OUTPUT\n", stderr);
        return 2;
    }
    const char* input = argv[1];
    const char* output = argv[2];

    std::uint64_t lineTotal = 0;
    readLines(
        input, [] {}, [&](const char*, std::size_t) { ++lineTotal; });

    int outputHandle = -1;
    auto openOutput = [&] {
        outputHandle = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (outputHandle < 0) fail(output);
    };
    std::uint64_t linesWritten = 0;
    static char lines[blockSize];
    std::size_t used = 0;
    readLines(input, openOutput, [&](const char* text, std::size_t length) {
        if (length <= 1) return;
        if (used + length + 2 > blockSize) {
            writeAll(outputHandle, lines, used);
            used = 0;
        }
        std::memcpy(lines + used, text, length);
        lines[used + length] = '\r';
        lines[used + length + 1] = '\n';
        used += length + 2;
        ++linesWritten;
    });
    writeAll(outputHandle, lines, used);
    // The program commits its output before the final message; so does the floor.
    if (::fsync(outputHandle) != 0 || ::close(outputHandle) != 0) fail(output);
    std::printf("%llu lines counted, %llu lines written\n", static_cast<unsigned long long>(lineTotal),
                static_cast<unsigned long long>(linesWritten));
    return 0;
}
