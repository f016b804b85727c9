#include "io/TextFile.h"

#include <algorithm>
#include <new>

#include "core/RunError.h"
#include "io/ProgramInput.h"

namespace {
constexpr std::string_view lineEnd = "\r\n";
}  // namespace

TextFile::TextFile(FileSystem& files) : files_(files) {}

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

void TextFile::refuseOpenFile(const std::optional<FileSystem::Status>& target) const {
    if (!target) return;
    const bool alreadyOpen = std::any_of(channels_.begin(), channels_.end(),
                                         [&](const Channel& open) { return open.identity == target->identity; });
    if (alreadyOpen) raiseRunError(ErrorNumber::FileAlreadyOpen);
}

void TextFile::openInput(int channel, std::string_view name) {
    const std::string path = usableName(name);
    refuseOpenChannel(channel);
    const FileSystem::Opened opened = files_.openForReading(path);
    if (opened.failed()) raiseRunError(opened.error.number);
    const int handle = opened.handle;
    try {
        const ProgramInput input(files_, handle);
        if (!input.atOpening()) raiseRunError(ErrorNumber::InternalError);
        if (!input.isRegular()) raiseRunError(ErrorNumber::PathFileAccessError);
        auto source = [this, handle](char* into, std::size_t capacity) -> std::size_t {
            const FileSystem::Transferred got = files_.read(handle, into, capacity);
            if (got.failed()) raiseRunError(got.error.number);
            return got.bytes;
        };
        auto reader = std::make_unique<LineReader>(source, blockSize, input.sizeToGoBy());
        reader->start();
        channels_.push_back(
            Channel{channel, handle, Direction::Input, path, input.atOpening()->identity, std::move(reader)});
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
    refuseOpenFile(files_.status(path));
    // Opened without emptying it, and emptied only once the open file is
    // known to be another file than the input: a link made in between
    // cannot turn the output into the input.
    const FileSystem::Opened opened = files_.openForWriting(path);
    if (opened.failed()) raiseRunError(opened.error.number);
    const int handle = opened.handle;
    try {
        const std::optional<FileSystem::Status> found = files_.status(handle);
        if (!found) raiseRunError(ErrorNumber::InternalError);
        refuseOpenFile(found);
        if (found->kind == FileSystem::Kind::Regular) {
            const FileSystem::Result emptied = files_.truncate(handle, 0);
            if (emptied.failed()) raiseRunError(emptied.error.number);
        }
        channels_.push_back(Channel{channel, handle, Direction::Output, path, found->identity, nullptr});
    } catch (const std::bad_alloc&) {
        files_.close(handle);
        raiseRunError(ErrorNumber::OutOfTextStorage);
    } catch (...) {
        files_.close(handle);
        throw;
    }
}

TextFile::Channel& TextFile::channelFor(int channel, Direction direction) {
    for (Channel& open : channels_) {
        if (open.number == channel) {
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

LineReader& TextFile::reader(int channel) {
    return *channelFor(channel, Direction::Input).reader;
}

void TextFile::writePart(int handle, std::string_view bytes, std::size_t lineSoFar) {
    const FileSystem::Transferred put = files_.write(handle, bytes.data(), bytes.size());
    const std::size_t accepted = put.failed() ? 0 : put.bytes;
    if (!put.failed() && accepted == bytes.size()) return;
    // The file keeps whole lines only: what went out of this line is taken
    // back before the failure is reported.
    files_.cutBack(handle, lineSoFar + accepted);
    raiseRunError(put.failed() ? put.error.number : ErrorNumber::DiskFull);
}

void TextFile::writeLine(int channel, std::string_view text) {
    const int handle = channelFor(channel, Direction::Output).handle;
    if (!text.empty()) writePart(handle, text, 0);
    writePart(handle, lineEnd, text.size());
}

void TextFile::commit(int channel) {
    const Channel& output = channelFor(channel, Direction::Output);
    const FileSystem::Result committed = files_.commit(output.handle);
    if (committed.failed()) raiseRunError(committed.error.number);
    const FileSystem::Result directory = files_.commitDirectory(output.name);
    if (directory.failed()) raiseRunError(directory.error.number);
}

std::optional<FileSystem::Status> TextFile::status(int channel) {
    for (const Channel& open : channels_) {
        if (open.number == channel) return files_.status(open.handle);
    }
    return std::nullopt;
}

std::optional<FileSystem::Status> TextFile::status(std::string_view name) {
    if (name.empty()) return std::nullopt;
    return files_.status(std::string(name));
}

void TextFile::closeAll() noexcept {
    for (const Channel& open : channels_) files_.close(open.handle);
    channels_.clear();
}
