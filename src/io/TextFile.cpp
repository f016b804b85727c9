/*
 * Keeps a list of open channels, each holding its number, its file handle, the status taken at
 * opening and a line reader over that handle. openInput adds an entry once the file has passed its
 * checks and its first block is read; the reading calls then find it by number. Handles stay open
 * until closeAll, which the destructor runs too.
 */
#include "io/TextFile.h"

#include <algorithm>
#include <new>

#include "core/RunError.h"

TextFile::TextFile(FileSystem& files, std::size_t blockSize) : files_(files), blockSize_(blockSize) {}

TextFile::~TextFile() {
    closeAll();
}

std::string TextFile::usableName(std::string_view name) {
    if (name.empty()) raiseRunError(ErrorNumber::BadFileName);
    // The name goes to the file system as typed, however long: the file
    // system judges it, and the final message then names a file that exists.
    return std::string(name);
}

void TextFile::refuseOpenChannel(int channel) const {
    const bool inUse = std::any_of(channels_.begin(), channels_.end(),
                                   [channel](const Channel& open) { return open.number == channel; });
    if (inUse) raiseRunError(ErrorNumber::FileAlreadyOpen);
}

void TextFile::openInput(int channel, std::string_view name) {
    const std::string path = usableName(name);
    refuseOpenChannel(channel);
    const FileSystem::Opened opened = files_.openForReading(path);
    if (opened.failed()) raiseRunError(opened.error.number);
    const int handle = opened.handle;
    // No channel holds the handle until push_back succeeds, so a failure in here must close it
    // before the error goes on.
    try {
        const ProgramInput input(files_, handle);
        // Tested first, since isRegular is also false without a status and would give the other
        // error.
        if (!input.atOpening()) raiseRunError(ErrorNumber::InternalError);
        if (!input.isRegular()) raiseRunError(ErrorNumber::PathFileAccessError);
        auto source = [this, handle](char* into, std::size_t capacity) -> std::size_t {
            const FileSystem::Transferred got = files_.read(handle, into, capacity);
            if (got.failed()) raiseRunError(got.error.number);
            return got.bytes;
        };
        auto reader = std::make_unique<LineReader>(source, blockSize_, input.sizeToGoBy());
        reader->start();
        channels_.push_back(Channel{channel, handle, input, std::move(reader)});
    } catch (const std::bad_alloc&) {
        files_.close(handle);
        raiseRunError(ErrorNumber::OutOfTextStorage);
    } catch (...) {
        files_.close(handle);
        throw;
    }
}

TextFile::Channel& TextFile::channelFor(int channel) {
    for (Channel& open : channels_) {
        if (open.number == channel) return open;
    }
    raiseRunError(ErrorNumber::BadFileMode);
}

bool TextFile::atEnd(int channel) {
    return channelFor(channel).reader->atEnd();
}

void TextFile::readLine(int channel, Text& line) {
    channelFor(channel).reader->readLine(line);
}

LineReader& TextFile::reader(int channel) {
    return *channelFor(channel).reader;
}

// The reference points into the channel list, so opening another channel can invalidate it; a
// LineReader keeps its address on the heap.
ProgramInput& TextFile::input(int channel) {
    return channelFor(channel).input;
}

std::optional<FileSystem::Status> TextFile::status(std::string_view name) {
    if (name.empty()) return std::nullopt;
    return files_.status(std::string(name));
}

void TextFile::closeAll() noexcept {
    for (const Channel& open : channels_) files_.close(open.handle);
    // Emptying the list keeps the destructor from closing the handles again after an explicit
    // call.
    channels_.clear();
}
