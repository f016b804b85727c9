/*
 * Collects the wanted lines in one forward pass over the file, read in 64 KiB blocks. A line may
 * span blocks, so its text, its length mark and whether it has begun carry over until keep files
 * it and resets them. A file that cannot be opened gives an empty map.
 */
#include "io/SourceLines.h"

#include <string_view>

namespace {

// Far beyond the longest block (255 bytes), and small enough to hold.
constexpr std::size_t longestLine = std::size_t{64} * 1024;

}  // namespace

std::map<std::uint64_t, std::string> SourceLines::read(FileSystem& files, const std::string& name,
                                                       const std::set<std::uint64_t>& wanted) {
    std::map<std::uint64_t, std::string> lines;
    if (wanted.empty()) return lines;
    const FileSystem::Opened opened = files.openForReading(name);
    if (opened.failed()) return lines;
    std::string buffer(std::size_t{64} * 1024, '\0');
    std::uint64_t number = 1;
    std::string line;
    bool tooLong = false;
    bool begun = false;  // whether a byte of the line was read
    const auto keep = [&] {
        // Done on the whole line, since a CR and its LF can fall into different blocks.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!tooLong && wanted.contains(number)) lines.emplace(number, std::move(line));
        line.clear();
        tooLong = false;
        begun = false;
    };
    // The set is sorted and not empty here, so this is the highest number wanted.
    const std::uint64_t last = *wanted.rbegin();
    while (number <= last) {
        const FileSystem::Transferred got = files.read(opened.handle, buffer.data(), buffer.size());
        if (got.error.number != 0 || got.bytes == 0) break;
        std::string_view bytes(buffer.data(), got.bytes);
        while (!bytes.empty() && number <= last) {
            const std::size_t end = bytes.find('\n');
            const std::string_view part = bytes.substr(0, end);
            begun = begun || !part.empty();
            if (wanted.contains(number) && !tooLong) {
                // Tested before appending: with 60000 bytes held, a part of 6000 passes 65536 and
                // the line is given up.
                if (line.size() + part.size() > longestLine) {
                    tooLong = true;
                } else {
                    line.append(part);
                }
            }
            if (end == std::string_view::npos) break;
            keep();
            ++number;
            bytes.remove_prefix(end + 1);
        }
    }
    // The last line, which no LF ends, if it holds a byte.
    if (number <= last && begun) keep();
    files.close(opened.handle);
    return lines;
}
