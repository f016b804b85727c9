#pragma once

#include <string_view>

// A failed file call: the run-time error number the dialogue's handler
// tests, and the plain words batch mode prints, both taken from the one
// table of the platform's codes.
struct FileError {
    int number = 0;  // the run-time error number; 0 when nothing failed
    // "file not found", "disk full", ...: a table's text, or one the file
    // system that gave the failure made and keeps as long as it lives.
    std::string_view words;
    bool operator==(const FileError&) const = default;
};
