#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The file functions under the text channels. Every failure comes back as a
// run-time error number (the meaning already mapped from the platform's
// code), never as an exception, so that the channels decide what to raise.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    struct Result {
        long long value = 0;  // a handle, a size or a byte count
        int error = 0;        // 0, or the run-time error number of the failure
    };

    // Identifies a file across names: two names denote the same file when
    // their identities are equal.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    virtual Result openForReading(const std::string& name) = 0;
    // Creates the file, or empties an existing one, for writing.
    virtual Result create(const std::string& name) = 0;
    virtual Result size(int handle) = 0;
    virtual Result read(int handle, char* into, std::size_t count) = 0;
    virtual Result write(int handle, const char* from, std::size_t count) = 0;
    virtual void close(int handle) = 0;

    // The identity of an existing file, or nothing when the name denotes none.
    virtual std::optional<Identity> identify(const std::string& name) = 0;
    virtual std::optional<Identity> identify(int handle) = 0;
};
