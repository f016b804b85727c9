/*
 * Holds each file as a node shared between a map from names to files and a map from handles to
 * open files, so a handle works on the node itself and not on the name. Opening or creating a file
 * hands out a handle; reading, writing and asking the size look that handle up again, and closing
 * forgets it. Failures are returned as an error number beside the value, with 0 for success.
 */
#include "files/MemoryFileSystem.h"

#include <algorithm>

#include "files/RunError.h"

// An existing name gets a new node with a new inode, so handles opened earlier go on with the old
// bytes. The room left is not charged.
void MemoryFileSystem::addFile(const std::string& name, std::string content) {
    files_[name] = std::make_shared<Node>(Node{std::move(content), nextInode_++});
}

void MemoryFileSystem::addDirectory(const std::string& name) {
    directories_.insert(name);
}

// Only the name goes: an open handle shares the node and can still read it.
void MemoryFileSystem::removeFile(const std::string& name) {
    files_.erase(name);
}

bool MemoryFileSystem::exists(const std::string& name) const {
    return files_.count(name) != 0;
}

std::string MemoryFileSystem::content(const std::string& name) const {
    const auto found = files_.find(name);
    return found == files_.end() ? std::string() : found->second->bytes;
}

// Tests the directory that would hold `name`, not `name` itself: "a/b/c" needs exactly "a/b" to
// have been added, while "c" and "/c" always pass.
bool MemoryFileSystem::directoryExists(const std::string& name) const {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos) return true;
    return slash == 0 || directories_.count(name.substr(0, slash)) != 0;
}

int MemoryFileSystem::missingNumber(const std::string& name) const {
    return directoryExists(name) ? ErrorNumber::FileNotFound : ErrorNumber::PathNotFound;
}

FileSystem::Result MemoryFileSystem::openForReading(const std::string& name) {
    if (directories_.count(name) != 0) return {0, ErrorNumber::PathFileAccessError};
    const auto found = files_.find(name);
    if (found == files_.end()) return {0, missingNumber(name)};
    const int handle = nextHandle_++;
    open_[handle] = OpenFile{found->second, 0, false};
    return {handle, 0};
}

FileSystem::Result MemoryFileSystem::create(const std::string& name) {
    if (directories_.count(name) != 0) return {0, ErrorNumber::PathFileAccessError};
    if (!directoryExists(name)) return {0, ErrorNumber::PathNotFound};
    // A new name gets a null pointer here, which tells it from an existing file. An existing one
    // is emptied in place, so it keeps its inode and other open handles see it empty.
    auto& node = files_[name];
    if (node) {
        node->bytes.clear();
    } else {
        node = std::make_shared<Node>(Node{{}, nextInode_++});
    }
    const int handle = nextHandle_++;
    open_[handle] = OpenFile{node, 0, true};
    return {handle, 0};
}

FileSystem::Result MemoryFileSystem::size(int handle) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return {0, ErrorNumber::InternalError};
    return {static_cast<long long>(found->second.node->bytes.size()), 0};
}

FileSystem::Result MemoryFileSystem::read(int handle, char* into, std::size_t count) {
    const auto found = open_.find(handle);
    if (found == open_.end() || found->second.writing) return {0, ErrorNumber::InternalError};
    OpenFile& file = found->second;
    const std::string& bytes = file.node->bytes;
    // The position can lie past the end when the file was emptied after being read; the test keeps
    // the unsigned subtraction from wrapping.
    const std::size_t available = file.position < bytes.size() ? bytes.size() - file.position : 0;
    const std::size_t taken = std::min(count, available);
    std::copy_n(bytes.data() + file.position, taken, into);
    file.position += taken;
    return {static_cast<long long>(taken), 0};
}

FileSystem::Result MemoryFileSystem::write(int handle, const char* from, std::size_t count) {
    const auto found = open_.find(handle);
    if (found == open_.end() || !found->second.writing) return {0, ErrorNumber::InternalError};
    // With room for 10 bytes, a write of 16 succeeds with 10 accepted, and only the next one
    // fails. A write of no bytes succeeds even on a full disk.
    if (room_ == 0 && count > 0) return {0, ErrorNumber::DiskFull};
    const std::size_t accepted = std::min(count, room_);
    room_ -= accepted;
    found->second.node->bytes.append(from, accepted);
    return {static_cast<long long>(accepted), 0};
}

void MemoryFileSystem::close(int handle) {
    open_.erase(handle);
}

std::optional<FileSystem::Identity> MemoryFileSystem::identify(const std::string& name) {
    const auto found = files_.find(name);
    if (found == files_.end()) return std::nullopt;
    return Identity{1, found->second->inode};
}

// Answers for the node the handle holds, even when its name has since been removed or given to a
// new file.
std::optional<FileSystem::Identity> MemoryFileSystem::identify(int handle) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return std::nullopt;
    return Identity{1, found->second.node->inode};
}
