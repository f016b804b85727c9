/*
 * Takes one status of an open handle at construction and answers from it; only changedSince asks
 * the file system again, and only for regular files.
 */
#include "io/ProgramInput.h"

#include "io/LineReader.h"

ProgramInput::ProgramInput(FileSystem& files, int handle)
    : files_(files), handle_(handle), atOpening_(files.status(handle)) {}

std::uint64_t ProgramInput::sizeToGoBy() const {
    if (!isRegular() || atOpening_->size == 0) return LineReader::unknownSize;
    return atOpening_->size;
}

bool ProgramInput::changedSince(const std::optional<FileSystem::Status>& before) {
    if (!isRegular()) return false;
    return !before || files_.status(handle_) != before;
}
