/*
 * Models a disk in maps: a name leads to a shared node that holds the bytes and marks, and a
 * handle leads to an open-file record that points to the same node. Because the node is shared, a
 * file that is renamed or removed stays readable and writable through handles already open on it.
 * Inodes, times, handles and temporary names come from counters that only go up, so results are
 * repeatable. The mutex is recursive because public methods call each other while holding it, as
 * createReplacement does through createTemporary and openForWriting. Failures are returned as
 * values built by failed().
 */
#include "support/MemoryFileSystem.h"

#include <algorithm>
#include <utility>

#include "core/RunError.h"
#include "io/PathName.h"

namespace {
constexpr FileSystem::FileError notFound{ErrorNumber::FileNotFound, "file not found"};
constexpr FileSystem::FileError directoryMissing{ErrorNumber::PathNotFound, "directory missing"};
constexpr FileSystem::FileError isDirectory{ErrorNumber::PathFileAccessError, "is a directory"};
// Shares its number with directoryMissing, so only the text tells the two apart.
constexpr FileSystem::FileError notDirectory{ErrorNumber::PathNotFound, "not a directory"};
constexpr FileSystem::FileError fileExists{ErrorNumber::PathFileAccessError, "file exists"};
constexpr FileSystem::FileError badHandle{ErrorNumber::InternalError, "bad file descriptor"};
constexpr FileSystem::FileError diskFull{ErrorNumber::DiskFull, "disk full"};
constexpr FileSystem::FileError ioError{ErrorNumber::DeviceIoError, "input/output error"};
constexpr FileSystem::FileError tooManyFiles{ErrorNumber::TooManyFiles, "too many open files"};

// A failure, as whichever result the failing call gives.
struct Failed {
    FileSystem::FileError error;
    operator FileSystem::Result() const { return {error}; }
    // Handles start at 3 and go up, so -1 can never be an open one.
    operator FileSystem::Opened() const { return {-1, error}; }
    operator FileSystem::Transferred() const { return {0, error}; }
};

Failed failed(const FileSystem::FileError& error) {
    return {error};
}
}  // namespace

void MemoryFileSystem::addFile(const std::string& name, std::string content) {
    const std::lock_guard lock(lock_);
    // Makes a new node even when the name exists: the file gets a new inode, and a handle opened
    // earlier keeps the old node with the old bytes.
    files_[name] = std::make_shared<Node>(Node{std::move(content), nextInode_++, clock_++});
}

void MemoryFileSystem::addDirectory(const std::string& name) {
    const std::lock_guard lock(lock_);
    // A directory that is already known keeps its inode, since emplace does not overwrite. Parent
    // directories are not added along with it.
    directories_.emplace(name, nextInode_++);
}

void MemoryFileSystem::rewriteWithinOneTick(const std::string& name, std::string content) {
    // Changes the node in place, so handles already open on the file see the new bytes. An unknown
    // name makes at() throw std::out_of_range.
    files_.at(name)->bytes = std::move(content);
}

void MemoryFileSystem::removeFile(const std::string& name) {
    const std::lock_guard lock(lock_);
    // Only the name goes; the node lives on while a handle still shares it.
    files_.erase(name);
}

void MemoryFileSystem::makeReadOnly(const std::string& name) {
    const std::lock_guard lock(lock_);
    // The mark belongs to the node, so it follows the file through a rename. It is reported by
    // isReadOnly and copied by createReplacement; the open calls do not test it.
    files_.at(name)->readOnly = true;
}

bool MemoryFileSystem::isReadOnly(int handle) {
    const std::lock_guard lock(lock_);
    const auto found = open_.find(handle);
    return found != open_.end() && found->second.node->readOnly;
}

// Answers for files only: a directory's name gives false, which listDirectory and createDirectory
// rely on to tell a file from a directory.
bool MemoryFileSystem::exists(const std::string& name) const {
    const std::lock_guard lock(lock_);
    return files_.count(name) != 0;
}

std::string MemoryFileSystem::content(const std::string& name) const {
    const std::lock_guard lock(lock_);
    const auto found = files_.find(name);
    return found == files_.end() ? std::string() : found->second->bytes;
}

std::set<std::string> MemoryFileSystem::names() const {
    const std::lock_guard lock(lock_);
    std::set<std::string> all;
    for (const auto& [name, node] : files_) all.insert(name);
    return all;
}

// Asks about the directory that would contain the name, not about the name itself: "out/a.sim"
// looks for "out". The working directory and the root exist without being added.
bool MemoryFileSystem::directoryExists(const std::string& name) const {
    const std::string directory = PathName::directoryOf(name, PathName::Style::Posix);
    return directory == "." || directory == "/" || directories_.count(directory) != 0;
}

// Picks the error for a name that was not found: if its parent exists the file is what is missing,
// otherwise the directory is.
FileSystem::FileError MemoryFileSystem::missing(const std::string& name) const {
    return directoryExists(name) ? notFound : directoryMissing;
}

FileSystem::Status MemoryFileSystem::statusOf(const Node& node) const {
    return {{1, node.inode}, Kind::Regular, node.bytes.size(), node.modified, node.changed};
}

// Finds a handle only if it was opened for the wanted direction, so reading through a writing
// handle fails like an unknown one. The pointer goes into a map and stays valid until that handle
// is closed, so use it only under the lock.
MemoryFileSystem::OpenFile* MemoryFileSystem::openFile(int handle, bool writing) {
    const auto found = open_.find(handle);
    if (found == open_.end() || found->second.writing != writing) return nullptr;
    return &found->second;
}

// Callers test handlesUsedUp() first; nothing here enforces the limit. A number is not given out
// again after close, so a stale handle fails instead of reaching another file.
FileSystem::Opened MemoryFileSystem::opened(std::shared_ptr<Node> node, bool writing) {
    const int handle = nextHandle_++;
    open_[handle] = OpenFile{std::move(node), 0, writing};
    mostOpen_ = std::max(mostOpen_, open_.size());
    return {handle, {}};
}

int MemoryFileSystem::mostHandlesOpen() const {
    const std::lock_guard lock(lock_);
    return static_cast<int>(mostOpen_);
}

std::size_t MemoryFileSystem::roomForHandles() const {
    const std::lock_guard lock(lock_);
    return roomForHandles_;
}

std::size_t MemoryFileSystem::makeRoomForHandles(std::size_t count) {
    const std::lock_guard lock(lock_);
    // Grants no more than the handle limit: with a limit of 10, asking for 64 gives 10. The answer
    // replaces the earlier one and is only remembered.
    roomForHandles_ = std::min(count, handleLimit_);
    return roomForHandles_;
}

// The hold is kept twice: on the node, so that a second handle to the same file is refused, and on
// the open file, so that close knows whether this handle is the one to release it. Holding again
// through the same handle succeeds.
FileSystem::Result MemoryFileSystem::hold(int handle) {
    const std::lock_guard lock(lock_);
    const auto found = open_.find(handle);
    if (found == open_.end()) return failed(badHandle);
    if (found->second.holds) return {};
    if (found->second.node->held) return failed(inUse);
    found->second.node->held = true;
    found->second.holds = true;
    return {};
}

bool MemoryFileSystem::held(const std::string& name) const {
    const std::lock_guard lock(lock_);
    const auto found = files_.find(name);
    return found != files_.end() && found->second->held;
}

FileSystem::Opened MemoryFileSystem::openForReading(const std::string& name) {
    const std::lock_guard lock(lock_);
    if (handlesUsedUp()) return failed(tooManyFiles);
    if (directories_.count(name) != 0) return failed(isDirectory);
    const auto found = files_.find(name);
    if (found == files_.end()) return failed(missing(name));
    return opened(found->second, false);
}

FileSystem::Opened MemoryFileSystem::openForWriting(const std::string& name) {
    const std::lock_guard lock(lock_);
    if (handlesUsedUp()) return failed(tooManyFiles);
    if (directories_.count(name) != 0) return failed(isDirectory);
    if (!directoryExists(name)) return failed(directoryMissing);
    // Indexing adds an empty pointer for a new name, which is how a new file is recognised; it
    // must be filled before the lock is released. An existing file keeps its bytes and is written
    // from position 0: writing "XY" over "abcdef" leaves "XYcdef" unless truncate is called.
    auto& node = files_[name];
    if (!node) node = std::make_shared<Node>(Node{{}, nextInode_++, clock_++});
    return opened(node, true);
}

FileSystem::Opened MemoryFileSystem::openToReplace(const std::string& name, bool& created) {
    const std::lock_guard lock(lock_);
    // Cleared before the checks, so that a failed call never reports a file as created.
    created = false;
    if (handlesUsedUp()) return failed(tooManyFiles);
    if (directories_.count(name) != 0) return failed(isDirectory);
    if (!directoryExists(name)) return failed(directoryMissing);
    auto& node = files_[name];
    if (!node) {
        node = std::make_shared<Node>(Node{{}, nextInode_++, clock_++});
        created = true;
    }
    // Opened as a reading handle although the file may be new, so write, truncate and commit
    // refuse it.
    return opened(node, false);
}

FileSystem::Opened MemoryFileSystem::createTemporary(const std::string& near, std::string& name) {
    const std::lock_guard lock(lock_);
    const std::string directory(PathName::split(near, PathName::Style::Posix).directory);
    if (!directoryExists(near)) return failed(directoryMissing);
    // The directory part is joined without adding a separator, so it has to bring its own. The
    // counter is shared with nameTemporarily, which keeps the two from choosing the same name.
    name = directory + ".temporary-" + std::to_string(temporaries_++);
    return openForWriting(name);
}

FileSystem::Opened MemoryFileSystem::createUnnamed(const std::string& near) {
    const std::lock_guard lock(lock_);
    if (handlesUsedUp()) return failed(tooManyFiles);
    if (!unnamedFiles_) return failed(noUnnamedFiles);
    if (!directoryExists(near)) return failed(directoryMissing);
    // The node is not entered in files_, so the open handle is its only owner: closing it discards
    // the file unless nameUnnamed has given it a name.
    auto node = std::make_shared<Node>(Node{{}, nextInode_++, clock_++});
    node->named = false;
    return opened(std::move(node), true);
}

FileSystem::Opened MemoryFileSystem::createReplacement(int old, const std::string& near, std::string& name) {
    const std::lock_guard lock(lock_);
    // The name stays empty when the replacement is an unnamed file, and that tells the caller it
    // must still be named.
    name.clear();
    const Opened made = unnamedFiles_ ? createUnnamed(near) : createTemporary(near, name);
    // The one thing the user sets on a file here.
    if (!made.failed() && open_.count(old) != 0) open_[made.handle].node->readOnly = open_[old].node->readOnly;
    return made;
}

FileSystem::Result MemoryFileSystem::nameTemporarily(int handle, const std::string& near, std::string& name) {
    const std::lock_guard lock(lock_);
    const std::string directory(PathName::split(near, PathName::Style::Posix).directory);
    // Each attempt uses up a number, even one that fails and clears the name again.
    name = directory + ".temporary-" + std::to_string(temporaries_++);
    const Result named = nameUnnamed(handle, name);
    if (named.failed()) name.clear();
    return named;
}

FileSystem::Result MemoryFileSystem::nameUnnamed(int handle, const std::string& name) {
    const std::lock_guard lock(lock_);
    const auto found = open_.find(handle);
    // A file can be named once; a handle whose file has a name already is refused like an unknown
    // one.
    if (found == open_.end() || found->second.node->named) return failed(badHandle);
    if (!directoryExists(name)) return failed(directoryMissing);
    // An existing file or directory is never replaced here, unlike in rename.
    if (files_.count(name) != 0 || directories_.count(name) != 0) return failed(inUse);
    found->second.node->named = true;
    files_[name] = found->second.node;
    return {};
}

FileSystem::Result MemoryFileSystem::renameNew(const std::string& from, const std::string& to) {
    const std::lock_guard lock(lock_);
    // The lock is held across the check and the rename, so no other locked call can take the
    // target name in between.
    if (files_.count(to) != 0 || directories_.count(to) != 0) return failed(inUse);
    return rename(from, to);
}

int MemoryFileSystem::unnamedFiles() const {
    const std::lock_guard lock(lock_);
    return static_cast<int>(
        std::count_if(open_.begin(), open_.end(), [](const auto& file) { return !file.second.node->named; }));
}

FileSystem::Opened MemoryFileSystem::createScratch() {
    const std::lock_guard lock(lock_);
    if (handlesUsedUp()) return failed(tooManyFiles);
    if (!unnamedFiles_) return failed(noUnnamedFiles);
    auto node = std::make_shared<Node>(Node{{}, nextInode_++, clock_++});
    node->named = false;
    return opened(std::move(node), true);
}

// Works on handles of either direction and leaves their position alone.
FileSystem::Transferred MemoryFileSystem::readAt(int handle, std::uint64_t offset, char* into, std::size_t count) {
    const std::lock_guard lock(lock_);
    const auto found = open_.find(handle);
    if (found == open_.end()) return failed(badHandle);
    const std::string& bytes = found->second.node->bytes;
    // Testing the offset first keeps the subtraction from wrapping. With 10 bytes, offset 8 and
    // count 5, 2 bytes are read; at or past the end the result is 0 bytes without an error.
    const std::size_t available = offset < bytes.size() ? bytes.size() - static_cast<std::size_t>(offset) : 0;
    const std::size_t taken = std::min(count, available);
    std::copy_n(bytes.data() + offset, taken, into);
    return {taken, {}};
}

FileSystem::Transferred MemoryFileSystem::read(int handle, char* into, std::size_t count) {
    const std::lock_guard lock(lock_);
    OpenFile* file = openFile(handle, false);
    if (file == nullptr) return failed(badHandle);
    const std::string& bytes = file->node->bytes;
    // The position can lie past the end if the file was cut through another handle; that reads as
    // the end of the file.
    const std::size_t available = file->position < bytes.size() ? bytes.size() - file->position : 0;
    const std::size_t taken = std::min(count, available);
    std::copy_n(bytes.data() + file->position, taken, into);
    file->position += taken;
    return {taken, {}};
}

FileSystem::Transferred MemoryFileSystem::write(int handle, const char* from, std::size_t count) {
    const std::lock_guard lock(lock_);
    OpenFile* file = openFile(handle, true);
    if (file == nullptr) return failed(badHandle);
    // A full disk fails only when there is something to write. With room for 3, a write of 5
    // accepts 3 without an error, and the next write fails, so callers must look at the count.
    if (room_ == 0 && count > 0) return failed(diskFull);
    const std::size_t accepted = std::min(count, room_);
    room_ -= accepted;
    std::string& bytes = file->node->bytes;
    // Grows the file only when the write passes its end, so bytes after an overwritten stretch
    // remain.
    if (bytes.size() < file->position + accepted) bytes.resize(file->position + accepted);
    std::copy_n(from, accepted, bytes.data() + file->position);
    file->position += accepted;
    // Every write takes its own tick, so two writes never leave the same time.
    file->node->modified = file->node->changed = clock_++;
    return {accepted, {}};
}

FileSystem::Result MemoryFileSystem::truncate(int handle, std::uint64_t size) {
    const std::lock_guard lock(lock_);
    OpenFile* file = openFile(handle, true);
    if (file == nullptr) return failed(badHandle);
    const auto length = static_cast<std::size_t>(size);
    // Cut bytes give their room back.
    if (length < file->node->bytes.size()) {
        const std::size_t freed = file->node->bytes.size() - length;
        // Stops at SIZE_MAX instead of wrapping round, which also keeps an unlimited disk
        // unlimited. With room 100, cutting a file from 50 to 20 bytes gives 130.
        room_ = room_ > SIZE_MAX - freed ? SIZE_MAX : room_ + freed;
    }
    file->node->bytes.resize(length);
    // The next write continues at the new end.
    file->position = length;
    file->node->modified = file->node->changed = clock_++;
    return {};
}

FileSystem::Result MemoryFileSystem::cutBack(int handle, std::uint64_t bytes) {
    const std::lock_guard lock(lock_);
    OpenFile* file = openFile(handle, true);
    if (file == nullptr) return failed(badHandle);
    // Counts back from the position, not from the end of the file, and stops at 0: at position 10,
    // cutting 4 truncates to 6 and cutting 20 truncates to 0.
    const std::size_t cut = std::min(file->position, static_cast<std::size_t>(bytes));
    return truncate(handle, file->position - cut);
}

FileSystem::Result MemoryFileSystem::commit(int handle) {
    const std::lock_guard lock(lock_);
    if (openFile(handle, true) == nullptr) return failed(badHandle);
    // Counted before the simulated failure, so commits() includes the failed ones.
    ++commits_;
    if (commitsFail_) return failed(ioError);
    return {};
}

void MemoryFileSystem::close(int handle) {
    const std::lock_guard lock(lock_);
    const auto found = open_.find(handle);
    if (found == open_.end()) return;
    // Only the handle that took the hold releases it; closing another handle on the same file
    // leaves it held.
    if (found->second.holds) found->second.node->held = false;
    open_.erase(found);
}

FileSystem::Result MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    const std::lock_guard lock(lock_);
    const auto found = files_.find(from);
    if (found == files_.end()) return failed(missing(from));
    if (!directoryExists(to)) return failed(directoryMissing);
    // The pointer is taken out before the erase, which would invalidate the iterator. Erasing
    // before storing also keeps the file when both names are equal. A file already at the target
    // loses its name, but handles open on it keep its node.
    std::shared_ptr<Node> node = found->second;
    files_.erase(found);
    files_[to] = std::move(node);
    return {};
}

FileSystem::Result MemoryFileSystem::commitDirectory(const std::string& name) {
    const std::lock_guard lock(lock_);
    if (!directoryExists(name)) return failed(directoryMissing);
    ++directoryCommits_;
    // Records the directory that contains the name: "out/a.sim" adds "out".
    committedDirectories_.push_back(PathName::directoryOf(name, PathName::Style::Posix));
    return {};
}

void MemoryFileSystem::remove(const std::string& name) {
    const std::lock_guard lock(lock_);
    files_.erase(name);
}

std::optional<FileSystem::Status> MemoryFileSystem::status(int handle) {
    const std::lock_guard lock(lock_);
    const auto found = open_.find(handle);
    if (found == open_.end()) return std::nullopt;
    return statusOf(*found->second.node);
}

// The working directory and the root have 0 as the first number of their identity, while other
// directories and files have 1, so inode 1 is not mistaken for the root.
std::optional<FileSystem::Status> MemoryFileSystem::status(const std::string& name) {
    const std::lock_guard lock(lock_);
    // Each directory is a file of its own, the working directory and the
    // root among them.
    if (name == "." || name == "/") return Status{{0, name == "/" ? 1U : 0U}, Kind::Directory, 0, 0, 0};
    if (const auto directory = directories_.find(name); directory != directories_.end()) {
        return Status{{1, directory->second}, Kind::Directory, 0, 0, 0};
    }
    const auto found = files_.find(name);
    if (found == files_.end()) return std::nullopt;
    return statusOf(*found->second);
}

FileSystem::Result MemoryFileSystem::listDirectory(const std::string& name, std::vector<Entry>& entries) {
    const std::lock_guard lock(lock_);
    entries.clear();
    if (directories_.count(name) == 0) return failed(exists(name) ? notDirectory : missing(name));
    const std::string prefix = name + "/";
    // Accepts direct children only: for "out", "out/a.sim" is inside and "out/sub/b.sim" is not.
    auto inside = [&](const std::string& candidate) {
        return candidate.starts_with(prefix) && candidate.find('/', prefix.size()) == std::string::npos;
    };
    // Files come first and directories after them, each group in the order of the map's names.
    for (const auto& [file, node] : files_) {
        if (inside(file)) {
            entries.push_back({file.substr(prefix.size()), Kind::Regular, false, statusOf(*node).identity, {}});
        }
    }
    for (const auto& [directory, inode] : directories_) {
        if (inside(directory)) {
            entries.push_back({directory.substr(prefix.size()), Kind::Directory, false, {1, inode}, {}});
        }
    }
    return {};
}

FileSystem::Result MemoryFileSystem::createDirectory(const std::string& name, const std::string&) {
    const std::lock_guard lock(lock_);
    // A directory that exists already counts as success and keeps its inode.
    if (directories_.count(name) != 0) return {};
    // The words the system gives: the name is a file's, or the parent is.
    if (exists(name)) return failed(fileExists);
    if (!directoryExists(name))
        return failed(exists(PathName::directoryOf(name, PathName::Style::Posix)) ? notDirectory : notFound);
    directories_.emplace(name, nextInode_++);
    return {};
}

int MemoryFileSystem::commits() const {
    const std::lock_guard lock(lock_);
    return commits_;
}

int MemoryFileSystem::directoryCommits() const {
    const std::lock_guard lock(lock_);
    return directoryCommits_;
}

std::vector<std::string> MemoryFileSystem::committedDirectories() const {
    const std::lock_guard lock(lock_);
    return committedDirectories_;
}

FileSystem::Result MemoryFileSystem::commitFileSystem(const std::string&) {
    const std::lock_guard lock(lock_);
    ++commits_;
    // Recorded even when the commit then fails. It counts towards commits(), not
    // directoryCommits().
    committedDirectories_.emplace_back("*");
    if (commitsFail_) return failed(ioError);
    return {};
}
