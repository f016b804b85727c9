#pragma once

#include <string_view>

// A failed file call: the run-time error number the dialogue's handler
// tests, and the plain words batch mode prints, both taken from the one
// table of the platform's codes.
struct FileError {
    int number = 0;          // the run-time error number; 0 when nothing failed
    std::string_view words;  // "file not found", "disk full", ...
    bool operator==(const FileError&) const = default;
};
