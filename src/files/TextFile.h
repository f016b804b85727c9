#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "files/FileSystem.h"
#include "files/LineReader.h"
#include "text/Text.h"

// Numbered sequential channels onto files: channel 1 reads the operator's
// input, channel 2 writes the converted program. Input is read in blocks of
// 128 bytes; every output line is handed to the file system at once, in
// two writes (the text, then CR LF), so that nothing is held back when the
// program stops. Every failure raises RunError; closeAll never fails.
class TextFile {
public:
    static constexpr std::size_t blockSize = 128;
    static constexpr std::size_t maxNameLength = 255;

    explicit TextFile(FileSystem& files);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void openInput(int channel, std::string_view name);
    // Creates the file, or empties an existing one. A name that denotes a
    // file already open on a channel raises 55 instead, so that the input
    // is never emptied by its own output.
    void openOutput(int channel, std::string_view name);
    bool atEnd(int channel);
    void readLine(int channel, Text& line);
    Text readLine(int channel);
    void writeLine(int channel, std::string_view text);
    void closeAll() noexcept;

    bool anyOpen() const { return !channels_.empty(); }

private:
    enum class Direction { Input, Output };
    struct Channel {
        int number;
        int handle;
        Direction direction;
        std::optional<FileSystem::Identity> identity;
        std::unique_ptr<LineReader> reader;
    };

    static std::string usableName(std::string_view name);
    void refuseOpenChannel(int channel) const;
    Channel& channelFor(int channel, Direction direction);
    void writeAll(int handle, const char* from, std::size_t count);

    FileSystem& files_;
    std::vector<Channel> channels_;  // in the order of opening
};
