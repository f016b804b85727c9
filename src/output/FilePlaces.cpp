/*
 * Reduces each name to a comparable place and looks it up among the numbered places added before.
 * placeOf asks the file system, while add and find work only on the maps. Two keys are used
 * because a place matches names of a file not made yet, and a file identity matches names in
 * different directories.
 */
#include "output/FilePlaces.h"

#include "io/PathName.h"

FilePlaces::Place FilePlaces::placeOf(const std::string& name) {
    Place place;
    const std::string directory = PathName::directoryOf(name);
    auto known = directories_.find(directory);
    // The first answer for a directory is kept, even when none was found, so a directory made
    // later does not change its places.
    if (known == directories_.end()) {
        const std::optional<FileSystem::Status> found = files_.status(directory);
        std::optional<FileSystem::Identity> identity;
        if (found && found->kind == FileSystem::Kind::Directory) identity = found->identity;
        known = directories_.emplace(directory, identity).first;
    }
    place.directory = known->second;
    if (!place.directory) place.directoryName = directory;
    place.entry = files_.comparableName(PathName::split(name).last);
    if (const std::optional<FileSystem::Status> found = files_.status(name)) {
        place.file = found->identity;
        place.device = found->kind == FileSystem::Kind::CharacterDevice;
    }
    return place;
}

FilePlaces::PlaceKey FilePlaces::keyOf(const Place& place) {
    std::optional<IdentityKey> directory;
    if (place.directory) directory = keyOf(*place.directory);
    return {directory, place.directoryName, place.entry};
}

void FilePlaces::add(const Place& place, std::size_t number) {
    if (place.device) return;
    // emplace leaves an existing key alone, which keeps the first number.
    byPlace_.emplace(keyOf(place), number);
    if (place.file) byFile_.emplace(keyOf(*place.file), number);
}

std::optional<std::size_t> FilePlaces::find(const Place& place) const {
    if (place.device) return std::nullopt;
    if (const auto same = byPlace_.find(keyOf(place)); same != byPlace_.end()) return same->second;
    if (place.file) {
        if (const auto same = byFile_.find(keyOf(*place.file)); same != byFile_.end()) return same->second;
    }
    return std::nullopt;
}
