#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "io/FileSystem.h"

// Names of one call by the files they denote, however they are spelled: a
// name's place is the identity of its directory and its last component as
// the file system compares names, and two names of one place are one file
// whether or not it exists yet. A file that exists is also known by its own
// identity, which a hard link shares. A device is no place of its own.
class FilePlaces {
public:
    struct Place {
        std::optional<FileSystem::Identity> directory;
        std::string directoryName;  // the directory as written, when it has no identity
        std::string entry;          // the last component, in the file system's comparable form
        std::optional<FileSystem::Identity> file;
        // A device (/dev/null, NUL) takes any number of writers and holds
        // nothing to overwrite: it is never the same file as another name.
        bool device = false;
    };

    explicit FilePlaces(FileSystem& files) : files_(files) {}

    Place placeOf(const std::string& name);

    // Remembers a place under a number; of several names of one file the
    // first keeps its number.
    void add(const Place& place, std::size_t number);
    // The number of the first place added that is the same file, if any.
    std::optional<std::size_t> find(const Place& place) const;

private:
    using IdentityKey = std::pair<std::uint64_t, std::uint64_t>;
    using PlaceKey = std::tuple<std::optional<IdentityKey>, std::string, std::string>;
    static IdentityKey keyOf(const FileSystem::Identity& identity) { return {identity.device, identity.inode}; }
    static PlaceKey keyOf(const Place& place);

    FileSystem& files_;
    std::map<std::string, std::optional<FileSystem::Identity>> directories_;
    std::map<PlaceKey, std::size_t> byPlace_;
    std::map<IdentityKey, std::size_t> byFile_;
};
