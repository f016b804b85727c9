#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "files/FileSystem.h"

// An in-memory twin of the file system, for tests and fuzzing: files are
// byte strings, directories are names, and a disk of limited room can be
// simulated. A name holding "/" lies in the directory before its last "/".
class MemoryFileSystem : public FileSystem {
public:
    void addFile(const std::string& name, std::string content);
    void addDirectory(const std::string& name);
    void removeFile(const std::string& name);
    bool exists(const std::string& name) const;
    // The content of a file; empty when there is none.
    std::string content(const std::string& name) const;
    // From now on at most this many more bytes fit on the disk.
    void limitRoom(std::size_t bytes) { room_ = bytes; }
    int openHandles() const { return static_cast<int>(open_.size()); }

    Result openForReading(const std::string& name) override;
    Result create(const std::string& name) override;
    Result size(int handle) override;
    Result read(int handle, char* into, std::size_t count) override;
    Result write(int handle, const char* from, std::size_t count) override;
    void close(int handle) override;
    std::optional<Identity> identify(const std::string& name) override;
    std::optional<Identity> identify(int handle) override;

private:
    struct Node {
        std::string bytes;
        std::uint64_t inode;
    };
    struct OpenFile {
        std::shared_ptr<Node> node;
        std::size_t position = 0;
        bool writing = false;
    };

    bool directoryExists(const std::string& name) const;
    int missingNumber(const std::string& name) const;

    std::map<std::string, std::shared_ptr<Node>> files_;
    std::set<std::string> directories_;
    std::map<int, OpenFile> open_;
    int nextHandle_ = 3;
    std::uint64_t nextInode_ = 1;
    std::size_t room_ = static_cast<std::size_t>(-1);
};
