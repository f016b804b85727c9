#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Text.h"
#include "io/FileSystem.h"
#include "io/LineReader.h"

// Numbered sequential channels onto files: channel 1 reads the operator's
// input, channel 2 writes the converted program. Input is read in blocks of
// 128 bytes; every output line is handed to the file system at once, in
// two writes (the text, then CR LF), so that nothing is held back when the
// program stops, and a line that a write cuts short is taken back, so that
// the file holds whole lines only. Every failure raises RunError; closeAll
// never fails.
class TextFile {
public:
    static constexpr std::size_t blockSize = 128;

    explicit TextFile(FileSystem& files);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens an existing regular file. Anything else (a named pipe, a
    // device, a socket) is refused with 75: the run reads its input twice,
    // and such a file would give other data, or wait, the second time.
    void openInput(int channel, std::string_view name);
    // Creates the file, or empties an existing one. A name that denotes a
    // file already open on a channel raises 55 instead, so that the input
    // is never emptied by its own output; a file that another conversion
    // holds raises 75 and is left as it is.
    void openOutput(int channel, std::string_view name);
    bool atEnd(int channel);
    void readLine(int channel, Text& line);
    // The line reader of an input channel, for the conversion loop.
    LineReader& reader(int channel);
    void writeLine(int channel, std::string_view text);
    // Hands everything written on an output channel to storage, and then
    // its directory, so that a file the channel created is found there
    // after a crash.
    void commit(int channel);
    void closeAll() noexcept;

    // The status of the file on a channel, or of a name; nothing when it
    // cannot be had.
    std::optional<FileSystem::Status> status(int channel);
    std::optional<FileSystem::Status> status(std::string_view name);

private:
    enum class Direction { Input, Output };
    struct Channel {
        int number;
        int handle;
        Direction direction;
        std::string name;
        std::optional<FileSystem::Identity> identity;
        std::unique_ptr<LineReader> reader;
    };

    static std::string usableName(std::string_view name);
    void refuseOpenChannel(int channel) const;
    void refuseOpenFile(const std::optional<FileSystem::Status>& target) const;
    Channel& channelFor(int channel, Direction direction);
    // Writes the bytes as part of a line of which `lineSoFar` bytes have
    // already gone out; a failure takes the whole line back, then raises.
    void writePart(int handle, std::string_view bytes, std::size_t lineSoFar);

    FileSystem& files_;
    std::vector<Channel> channels_;  // in the order of opening
};
