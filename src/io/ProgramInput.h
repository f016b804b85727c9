#pragma once

#include <cstdint>
#include <optional>

#include "io/FileSystem.h"

// What both front ends know of an open input program: its status when it
// was opened, its kind, the size its reader goes by, and whether it has
// changed since.
class ProgramInput {
public:
    // Takes the status of the open file now.
    ProgramInput(FileSystem& files, int handle);

    const std::optional<FileSystem::Status>& atOpening() const { return atOpening_; }
    bool isRegular() const { return atOpening_ && atOpening_->kind == FileSystem::Kind::Regular; }
    // The size the line reader can go by: a regular file's, unless that is
    // 0, which may only mean that the file system does not know it (a file
    // of /proc); a pipe or a device has none. Such a file is read to the
    // end of its data.
    std::uint64_t sizeToGoBy() const;
    // Whether a regular file is not what it was when opened: another size,
    // another time of change, or another file. A pipe changes as it is
    // written and ends where its data end: it never counts as changed.
    bool changed() { return changedSince(atOpening_); }
    // The same against a status taken earlier, by the file's name, before
    // it was first read (the dialogue's, before its count): a name that
    // had none then (gone, or refused), or stood for anything else than
    // the file read now, counts as changed.
    bool changedSince(const std::optional<FileSystem::Status>& before);

private:
    FileSystem& files_;
    int handle_;
    std::optional<FileSystem::Status> atOpening_;
};
