#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Text.h"
#include "io/FileSystem.h"
#include "io/LineReader.h"
#include "io/ProgramInput.h"

// Numbered sequential channels that read files: channel 1 reads the
// operator's input, once to count its lines and once to convert it. Input
// is read in large blocks, as batch mode reads it. (The converted program
// goes out through its ProgramOutput.) Every failure raises RunError;
// closeAll never fails.
class TextFile {
public:
    static constexpr std::size_t defaultBlockSize = std::size_t{64} * 1024;

    explicit TextFile(FileSystem& files, std::size_t blockSize = defaultBlockSize);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens an existing regular file. Anything else (a named pipe, a
    // device, a socket) is refused with 75: the run reads its input twice,
    // and such a file would give other data, or wait, the second time.
    void openInput(int channel, std::string_view name);
    bool atEnd(int channel);
    void readLine(int channel, Text& line);
    // The line reader of an input channel, for the conversion loop.
    LineReader& reader(int channel);
    void closeAll() noexcept;

    // The file open on an input channel: its status at opening, and
    // whether it has changed.
    ProgramInput& input(int channel);
    // The status of the file a name gives; nothing when it cannot be had.
    std::optional<FileSystem::Status> status(std::string_view name);

private:
    struct Channel {
        int number;
        int handle;
        ProgramInput input;
        std::unique_ptr<LineReader> reader;
    };

    static std::string usableName(std::string_view name);
    void refuseOpenChannel(int channel) const;
    Channel& channelFor(int channel);

    FileSystem& files_;
    std::size_t blockSize_;
    std::vector<Channel> channels_;  // in the order of opening
};
