#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "io/FileSystem.h"

// An in-memory twin of the file system, for tests and fuzzing: files are
// byte strings, directories are names, and a disk of limited room, or one
// that cannot commit, can be simulated. A name holding "/" lies in the
// directory before its last "/". Safe to use from several threads, as the
// real one is.
class MemoryFileSystem : public FileSystem {
public:
    void addFile(const std::string& name, std::string content);
    void addDirectory(const std::string& name);
    void removeFile(const std::string& name);
    // Puts new content into a file and leaves its identity and its times
    // as they were, as a rewrite within one tick of a coarse file-system
    // clock does.
    void rewriteWithinOneTick(const std::string& name, std::string content);
    bool exists(const std::string& name) const;
    // Takes the file's write permission from its owner.
    void makeReadOnly(const std::string& name);
    // The content of a file; empty when there is none.
    std::string content(const std::string& name) const;
    // From now on at most this many more bytes fit on the disk.
    void limitRoom(std::size_t bytes) { room_ = bytes; }
    // From now on every commit fails as a failing device would.
    void failCommits() { commitsFail_ = true; }
    // The number of files open right now, and the most open at once so far.
    int openHandles() const { return static_cast<int>(open_.size()); }
    int mostHandlesOpen() const;
    // From now on at most this many files may be open at once, as a limit
    // of the process's handles allows.
    void limitHandles(std::size_t most) { handleLimit_ = most; }
    // The room for handles last asked for; none before it is asked.
    std::size_t roomForHandles() const;
    // The names of every file, temporary ones included.
    std::set<std::string> names() const;
    int commits() const;
    int directoryCommits() const;
    // The directories committed so far, in the order of their commits; a
    // commit of the whole disk is named "*".
    std::vector<std::string> committedDirectories() const;
    // Whether a conversion holds the file of this name right now.
    bool held(const std::string& name) const;
    // From now on the disk makes no file without a name, as a network
    // share does not: an output is written under a temporary name.
    void refuseUnnamedFiles() { unnamedFiles_ = false; }
    // The files without a name open right now.
    int unnamedFiles() const;

    Opened openForReading(const std::string& name) override;
    Opened openForWriting(const std::string& name) override;
    Opened openToReplace(const std::string& name, bool& created) override;
    Result hold(int handle) override;
    Opened createTemporary(const std::string& near, std::string& name) override;
    // The read-only mark is the one thing a replacement takes here.
    Opened createReplacement(int old, const std::string& near, std::string& name) override;
    Result nameTemporarily(int handle, const std::string& near, std::string& name) override;
    bool isTemporaryName(std::string_view entry) override { return entry.starts_with(".temporary-"); }
    bool namesNewFilesLast() override { return true; }
    Opened createUnnamed(const std::string& near) override;
    Result nameUnnamed(int handle, const std::string& name) override;
    Result renameNew(const std::string& from, const std::string& to) override;
    // A scratch file is one without a name, made unless such files are
    // refused.
    Opened createScratch() override;
    Transferred readAt(int handle, std::uint64_t offset, char* into, std::size_t count) override;
    Transferred read(int handle, char* into, std::size_t count) override;
    Transferred write(int handle, const char* from, std::size_t count) override;
    Result truncate(int handle, std::uint64_t size) override;
    Result cutBack(int handle, std::uint64_t bytes) override;
    Result commit(int handle) override;
    void close(int handle) override;
    std::size_t makeRoomForHandles(std::size_t count) override;
    Result rename(const std::string& from, const std::string& to) override;
    Result commitDirectory(const std::string& name) override;
    void remove(const std::string& name) override;
    bool isReadOnly(int handle) override;
    std::optional<Status> status(int handle) override;
    std::optional<Status> status(const std::string& name) override;
    Result listDirectory(const std::string& name, std::vector<Entry>& entries) override;
    Result createDirectory(const std::string& name, const std::string& modelledOn) override;
    bool commitsFileSystems() override { return true; }
    Result commitFileSystem(const std::string& name) override;

private:
    struct Node {
        std::string bytes;
        std::uint64_t inode;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool held = false;
        bool named = true;
        bool readOnly = false;
    };
    struct OpenFile {
        std::shared_ptr<Node> node;
        std::size_t position = 0;
        bool writing = false;
        bool holds = false;
    };

    bool directoryExists(const std::string& name) const;
    FileError missing(const std::string& name) const;
    Status statusOf(const Node& node) const;
    OpenFile* openFile(int handle, bool writing);
    Opened opened(std::shared_ptr<Node> node, bool writing);
    bool handlesUsedUp() const { return open_.size() >= handleLimit_; }

    mutable std::recursive_mutex lock_;
    std::map<std::string, std::shared_ptr<Node>> files_;
    std::map<std::string, std::uint64_t> directories_;  // each with its inode
    std::vector<std::string> committedDirectories_;
    std::map<int, OpenFile> open_;
    int nextHandle_ = 3;
    std::size_t mostOpen_ = 0;
    std::size_t roomForHandles_ = 0;
    std::size_t handleLimit_ = static_cast<std::size_t>(-1);
    std::uint64_t nextInode_ = 1;
    std::int64_t clock_ = 1;
    std::size_t room_ = static_cast<std::size_t>(-1);
    bool commitsFail_ = false;
    bool unnamedFiles_ = true;
    int commits_ = 0;
    int directoryCommits_ = 0;
    int temporaries_ = 0;
};
