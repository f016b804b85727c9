#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "io/FileSystem.h"
#include "io/StandardStreams.h"

// The file functions on a Linux file system: the only place that opens,
// reads, writes and inspects files, and where interrupted calls are
// retried. Names are used as typed; the file system tells letter case
// apart. The standard streams are descriptors 0, 1 and 2.
class PosixFileSystem : public FileSystem, public StandardStreams {
public:
    // How an output is written before it takes its name: as a file without
    // a name where the file system makes one, else (and always with the
    // later choices, which tests pick) under a temporary name. A new output
    // is then renamed only where no file has the name, or with the last
    // choice once the name is made and held.
    enum class NewFiles { Unnamed, RenamedWithoutReplacing, RenamedOverAHeldName };

    // Which of the standard streams the program was started with closed
    // (descriptor 0, 1, 2); they are then reported as missing.
    explicit PosixFileSystem(std::array<bool, 3> closedAtStart = {}, NewFiles newFiles = NewFiles::Unnamed);

    Opened openForReading(const std::string& name) override;
    Opened openForWriting(const std::string& name) override;
    Opened openToReplace(const std::string& name, bool& created) override;
    Result hold(int handle) override;
    Opened createTemporary(const std::string& near, std::string& name) override;
    Opened createReplacement(int old, const std::string& near, std::string& name) override;
    Result nameTemporarily(int handle, const std::string& near, std::string& name) override;
    bool isTemporaryName(std::string_view entry) override;
    Result restoreAfterWriting(int old, int written) override;
    bool namesNewFilesLast() override { return true; }
    Opened createUnnamed(const std::string& near) override;
    Result nameUnnamed(int handle, const std::string& name) override;
    Result renameNew(const std::string& from, const std::string& to) override;
    Opened createScratch() override;
    Transferred readAt(int handle, std::uint64_t offset, char* into, std::size_t count) override;
    Transferred read(int handle, char* into, std::size_t count) override;
    Transferred write(int handle, const char* from, std::size_t count) override;
    Result truncate(int handle, std::uint64_t size) override;
    Result cutBack(int handle, std::uint64_t bytes) override;
    Result commit(int handle) override;
    void close(int handle) override;
    Result rename(const std::string& from, const std::string& to) override;
    Result commitDirectory(const std::string& name) override;
    void remove(const std::string& name) override;
    bool isReadOnly(int handle) override;
    std::optional<Status> status(int handle) override;
    std::optional<Status> status(const std::string& name) override;
    Result listDirectory(const std::string& name, std::vector<Entry>& entries) override;
    Result createDirectory(const std::string& name, const std::string& modelledOn) override;
    bool commitsFileSystems() override { return true; }
    void startCommit(int handle) override;
    void writeOut(int handle, std::uint64_t from, std::uint64_t count) override;
    std::size_t makeRoomForHandles(std::size_t count) override;
    Result commitFileSystem(const std::string& name) override;
    std::string workingFolder() override;
    int standardHandle(Stream stream) override;
    bool isTerminal(Stream stream) override;
    std::size_t columns(Stream stream) override;
    FileError writeStream(Stream stream, std::string_view bytes) override;

    // The failure an errno value stands for: its run-time error number and
    // its plain words, from the one table.
    static FileError failureFor(int code);
    // For a name that does not exist: "file not found" when its directory
    // is there, "directory missing" when not.
    static FileError failureForMissing(const std::string& name);

    // Which of descriptors 0, 1 and 2 are closed right now.
    static std::array<bool, 3> closedStandardDescriptors();

private:
    // A temporary file of the next number, made with these permissions
    // (less what the process masks out).
    Opened createNumbered(const std::string& near, std::string& name, unsigned permissions);
    // A file without a name in the directory of `near`, made with these
    // permissions (less what the process masks out); noUnnamedFiles where
    // the file system makes none.
    Opened openUnnamed(const std::string& near, unsigned permissions);
    Transferred readWaiting(int handle, char* into, std::size_t count);
    bool waits(int handle);

    std::array<bool, 3> closedAtStart_;
    NewFiles newFiles_;
    // The stem of the temporary files' names, of this process.
    std::string temporaryStem_;
    // Opened pipes and sockets: their reads wait in a way that a signal can
    // end. Files are opened and closed from several threads at once.
    std::mutex waitingLock_;
    std::atomic<unsigned> nextTemporary_{0};
    std::vector<int> waitingHandles_;
};
