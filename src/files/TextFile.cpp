/*
 * Keeps numbered channels, each with an open handle and, for input, the reader that pulls blocks
 * through it. An open call checks the name and the number first, then opens the file, and enters
 * the channel last, so that channels_ holds no half-opened file. Reading and writing look the
 * channel up by number and direction. Failures are raised as run-time errors, and the destructor
 * closes what is still open.
 */
#include "files/TextFile.h"

#include <algorithm>
#include <new>

#include "files/RunError.h"

TextFile::TextFile(FileSystem& files) : files_(files) {}

TextFile::~TextFile() {
    closeAll();
}

std::string TextFile::usableName(std::string_view name) {
    if (name.empty()) raiseRunError(ErrorNumber::BadFileName);
    // A longer name is cut to its first 255 bytes rather than refused.
    return std::string(name.substr(0, maxNameLength));
}

void TextFile::refuseOpenChannel(int channel) const {
    const bool inUse = std::any_of(channels_.begin(), channels_.end(),
                                   [channel](const Channel& open) { return open.number == channel; });
    if (inUse) raiseRunError(ErrorNumber::FileAlreadyOpen);
}

void TextFile::openInput(int channel, std::string_view name) {
    const std::string path = usableName(name);
    refuseOpenChannel(channel);
    const FileSystem::Result opened = files_.openForReading(path);
    if (opened.error != 0) raiseRunError(opened.error);
    const int handle = static_cast<int>(opened.value);
    // The handle is not yet in channels_, so closeAll would not find it: until the channel is
    // entered, a failure has to close it here.
    try {
        const FileSystem::Result size = files_.size(handle);
        if (size.error != 0) raiseRunError(size.error);
        auto source = [this, handle](char* into, std::size_t capacity) -> std::size_t {
            const FileSystem::Result got = files_.read(handle, into, capacity);
            if (got.error != 0) raiseRunError(got.error);
            return static_cast<std::size_t>(got.value);
        };
        auto reader = std::make_unique<LineReader>(source, blockSize, static_cast<std::uint64_t>(size.value));
        // Reads the first block now, so that a failed read is raised by the open and leaves no
        // channel behind.
        reader->start();
        channels_.push_back(Channel{channel, handle, Direction::Input, files_.identify(handle), std::move(reader)});
    } catch (const std::bad_alloc&) {
        files_.close(handle);
        raiseRunError(ErrorNumber::OutOfTextStorage);
    } catch (...) {
        files_.close(handle);
        throw;
    }
}

void TextFile::openOutput(int channel, std::string_view name) {
    const std::string path = usableName(name);
    refuseOpenChannel(channel);
    if (const auto target = files_.identify(path)) {
        // Identities are compared, not names, so that another spelling of the same file is caught.
        // This has to come before create, which empties the file.
        const bool alreadyOpen = std::any_of(channels_.begin(), channels_.end(),
                                             [&](const Channel& open) { return open.identity == target; });
        if (alreadyOpen) raiseRunError(ErrorNumber::FileAlreadyOpen);
    }
    const FileSystem::Result created = files_.create(path);
    if (created.error != 0) raiseRunError(created.error);
    const int handle = static_cast<int>(created.value);
    try {
        channels_.push_back(Channel{channel, handle, Direction::Output, files_.identify(handle), nullptr});
    } catch (const std::bad_alloc&) {
        files_.close(handle);
        raiseRunError(ErrorNumber::OutOfTextStorage);
    }
}

TextFile::Channel& TextFile::channelFor(int channel, Direction direction) {
    for (Channel& open : channels_) {
        if (open.number == channel) {
            // A channel open the other way ends the search and raises the same error as a number
            // that is not open.
            if (open.direction != direction) break;
            return open;
        }
    }
    raiseRunError(ErrorNumber::BadFileMode);
}

bool TextFile::atEnd(int channel) {
    return channelFor(channel, Direction::Input).reader->atEnd();
}

void TextFile::readLine(int channel, Text& line) {
    channelFor(channel, Direction::Input).reader->readLine(line);
}

Text TextFile::readLine(int channel) {
    Text line;
    readLine(channel, line);
    return line;
}

void TextFile::writeAll(int handle, const char* from, std::size_t count) {
    const FileSystem::Result put = files_.write(handle, from, count);
    if (put.error != 0) raiseRunError(put.error);
    // A write that took fewer bytes than given is not tried again: it counts as a full disk.
    if (static_cast<std::size_t>(put.value) < count) raiseRunError(ErrorNumber::DiskFull);
}

void TextFile::writeLine(int channel, std::string_view text) {
    const int handle = channelFor(channel, Direction::Output).handle;
    if (!text.empty()) writeAll(handle, text.data(), text.size());
    writeAll(handle, "\r\n", 2);
}

void TextFile::closeAll() noexcept {
    for (const Channel& open : channels_) files_.close(open.handle);
    channels_.clear();
}
