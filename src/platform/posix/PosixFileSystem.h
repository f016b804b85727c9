#pragma once

#include "files/FileSystem.h"

// The file functions on a Linux file system. Names are used as typed; the
// file system tells letter case apart.
class PosixFileSystem : public FileSystem {
public:
    Result openForReading(const std::string& name) override;
    Result create(const std::string& name) override;
    Result size(int handle) override;
    Result read(int handle, char* into, std::size_t count) override;
    Result write(int handle, const char* from, std::size_t count) override;
    void close(int handle) override;
    std::optional<Identity> identify(const std::string& name) override;
    std::optional<Identity> identify(int handle) override;

    // The run-time error number for an errno value, by meaning.
    static int numberForErrno(int code);

private:
    // A missing name is "file not found" when its directory exists and
    // "path not found" when the directory itself is missing.
    static int numberForMissing(const std::string& name);
};
