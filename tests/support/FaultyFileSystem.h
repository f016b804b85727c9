#pragma once

#include <string>

#include "core/RunError.h"
#include "support/MemoryFileSystem.h"

// The in-memory disk with one fault: the chosen call of one kind (the
// first, the second, ...) fails as a failing device would, and every other
// call works. It counts the calls of that kind, so a sweep knows when a
// run made fewer calls than the one it meant to fail.
class FaultyFileSystem : public MemoryFileSystem {
public:
    enum class Call { Open, Read, Write, Commit, Rename, Status, Remove };

    static constexpr FileError fault{ErrorNumber::DeviceIoError, "input/output error"};

    void failCall(Call kind, int number) {
        kind_ = kind;
        failing_ = number;
    }
    // Whether the chosen call came, and so failed.
    bool failed() const { return failing_ != 0 && calls_ >= failing_; }

    Opened openForReading(const std::string& name) override {
        return fails(Call::Open) ? Opened{-1, fault} : MemoryFileSystem::openForReading(name);
    }
    Opened openForWriting(const std::string& name) override {
        return fails(Call::Open) ? Opened{-1, fault} : MemoryFileSystem::openForWriting(name);
    }
    Opened openToReplace(const std::string& name, bool& created) override {
        created = false;
        return fails(Call::Open) ? Opened{-1, fault} : MemoryFileSystem::openToReplace(name, created);
    }
    Opened createTemporary(const std::string& near, std::string& name) override {
        return fails(Call::Open) ? Opened{-1, fault} : MemoryFileSystem::createTemporary(near, name);
    }
    Opened createReplacement(int old, const std::string& near, std::string& name) override {
        return fails(Call::Open) ? Opened{-1, fault} : MemoryFileSystem::createReplacement(old, near, name);
    }
    Opened createUnnamed(const std::string& near) override {
        return fails(Call::Open) ? Opened{-1, fault} : MemoryFileSystem::createUnnamed(near);
    }
    Result nameUnnamed(int handle, const std::string& name) override {
        return fails(Call::Rename) ? Result{fault} : MemoryFileSystem::nameUnnamed(handle, name);
    }
    Result nameTemporarily(int handle, const std::string& near, std::string& name) override {
        return fails(Call::Rename) ? Result{fault} : MemoryFileSystem::nameTemporarily(handle, near, name);
    }
    Result renameNew(const std::string& from, const std::string& to) override {
        return fails(Call::Rename) ? Result{fault} : MemoryFileSystem::renameNew(from, to);
    }
    Transferred read(int handle, char* into, std::size_t count) override {
        return fails(Call::Read) ? Transferred{0, fault} : MemoryFileSystem::read(handle, into, count);
    }
    Transferred write(int handle, const char* from, std::size_t count) override {
        return fails(Call::Write) ? Transferred{0, fault} : MemoryFileSystem::write(handle, from, count);
    }
    Result truncate(int handle, std::uint64_t size) override {
        return fails(Call::Write) ? Result{fault} : MemoryFileSystem::truncate(handle, size);
    }
    Result commit(int handle) override {
        return fails(Call::Commit) ? Result{fault} : MemoryFileSystem::commit(handle);
    }
    Result commitDirectory(const std::string& name) override {
        return fails(Call::Commit) ? Result{fault} : MemoryFileSystem::commitDirectory(name);
    }
    Result rename(const std::string& from, const std::string& to) override {
        return fails(Call::Rename) ? Result{fault} : MemoryFileSystem::rename(from, to);
    }
    // A removal that fails leaves the file where it is.
    void remove(const std::string& name) override {
        if (!fails(Call::Remove)) MemoryFileSystem::remove(name);
    }
    // A status that cannot be had is none.
    std::optional<Status> status(int handle) override {
        return fails(Call::Status) ? std::nullopt : MemoryFileSystem::status(handle);
    }
    std::optional<Status> status(const std::string& name) override {
        return fails(Call::Status) ? std::nullopt : MemoryFileSystem::status(name);
    }

private:
    bool fails(Call kind) {
        if (kind != kind_) return false;
        return ++calls_ == failing_;
    }

    Call kind_ = Call::Open;
    int failing_ = 0;  // 0: no call fails
    int calls_ = 0;
};
