#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "io/FileSystem.h"

// The one table of Windows error codes (GetLastError) for both front ends:
// the run-time error number and the plain words. Windows reports the DOS
// error codes themselves (2 file not found, 3 path not found, 5 access
// denied, ...) and the DOS critical errors as 19 to 31 (the critical-error
// code plus 19), so both DOS tables apply as they stand; a full disk (39,
// 112) is 61, and a name Windows refuses (123, 206) is 64.
//
// A code the table does not know keeps its number in the words, as Windows'
// own tools give it, followed by the system's text for it: "error 1117
// (0x45D): The request could not be performed because of an I/O device
// error." Those words are made when the code first comes and kept here, so
// that the failures that name them stay valid as long as this object does.
class WindowsErrors {
public:
    WindowsErrors() = default;
    WindowsErrors(const WindowsErrors&) = delete;
    WindowsErrors& operator=(const WindowsErrors&) = delete;

    // The failure a code stands for. Safe to call from several threads.
    FileSystem::FileError forCode(std::uint32_t code);

    // The table's entry for a code, when it has one.
    static std::optional<FileSystem::FileError> mapped(std::uint32_t code);
    // The words of a code the table does not know: its number in decimal and
    // in hex, then the system's text, in the user's language, without its
    // line end (the number alone when the system has no text).
    static std::string described(std::uint32_t code);

private:
    std::mutex lock_;
    // The nodes of a map do not move, so neither do the words they hold.
    std::map<std::uint32_t, std::string> made_;
};
