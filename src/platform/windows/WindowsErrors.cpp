/*
 * Turns a Windows error code into the program's error number and the words shown with it.
 * forCode() looks in the fixed table of mapped() first, and only for a code missing there has
 * described() make the words from the system's text. Those are kept in a map under a lock, while
 * the table itself needs none, as it shares no state.
 */
#include "platform/windows/WindowsErrors.h"

#include <windows.h>

#include <cstdio>
#include <string_view>

#include "core/RunError.h"
#include "platform/windows/WideText.h"

// Several codes may share one error number, and then the words alone tell them apart: 2, 15 and 18
// are all FileNotFound. An empty result makes forCode() fall back on described().
std::optional<FileSystem::FileError> WindowsErrors::mapped(std::uint32_t code) {
    using namespace ErrorNumber;
    switch (code) {
        // DOS error codes.
        case 2: return FileSystem::FileError{FileNotFound, "file not found"};
        case 3: return FileSystem::FileError{PathNotFound, "directory missing"};
        case 4: return FileSystem::FileError{TooManyFiles, "too many open files"};
        case 5: return FileSystem::FileError{PathFileAccessError, "permission denied"};
        case 6: return FileSystem::FileError{InternalError, "bad file descriptor"};
        case 8: return FileSystem::FileError{OutOfMemory, "out of memory"};
        case 15: return FileSystem::FileError{FileNotFound, "invalid drive"};
        case 16: return FileSystem::FileError{PathFileAccessError, "is the current directory"};
        case 17: return FileSystem::FileError{RenameAcrossDisks, "not the same disk"};
        case 18: return FileSystem::FileError{FileNotFound, "no more files"};
        // The critical errors, 19 + their code.
        case 19: return FileSystem::FileError{WriteProtected, "disk write-protected"};
        case 20: return FileSystem::FileError{DeviceIoError, "unit not recognised"};
        case 21: return FileSystem::FileError{DiskNotReady, "drive not ready"};
        case 22: return FileSystem::FileError{InternalError, "unknown command"};
        case 23: return FileSystem::FileError{DiskMediaError, "data error"};
        case 24: return FileSystem::FileError{InternalError, "bad request"};
        case 25: return FileSystem::FileError{DiskMediaError, "seek error"};
        case 26: return FileSystem::FileError{DiskMediaError, "media type not recognised"};
        case 27: return FileSystem::FileError{DiskMediaError, "sector not found"};
        case 28: return FileSystem::FileError{PrinterOutOfPaper, "printer out of paper"};
        case 29: return FileSystem::FileError{DiskMediaError, "write fault"};
        case 30: return FileSystem::FileError{DiskMediaError, "read fault"};
        // The last of the critical errors: 19 + 12 = 31.
        case 31: return FileSystem::FileError{DeviceIoError, "general failure"};
        // Codes DOS did not have.
        case 39:
        case 112: return FileSystem::FileError{DiskFull, "disk full"};
        case 123: return FileSystem::FileError{BadFileName, "invalid file name"};
        case 206: return FileSystem::FileError{BadFileName, "file name too long"};
        case 32: return FileSystem::FileError{InternalError, "file in use by another program"};
        case 33: return FileSystem::FileError{InternalError, "file locked by another program"};
        case 109:
        case 232: return FileSystem::FileError{InternalError, "broken pipe"};
        default: return std::nullopt;
    }
}

std::string WindowsErrors::described(std::uint32_t code) {
    // The longest number, "error 4294967295 (0xFFFFFFFF)", takes 29 characters and the closing
    // null, so it is not cut short.
    char number[48];
    std::snprintf(number, sizeof number, "error %lu (0x%lX)", static_cast<unsigned long>(code),
                  static_cast<unsigned long>(code));
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast of a pointer
    // to the pointer. Placeholders such as %1 are left as they stand, since no arguments are
    // passed to fill them. A length of 0 means there is no text.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view message(text, text != nullptr ? length : 0);
    // The system's texts end with a line end, which would split the message.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        // A text of nothing but blanks and line ends becomes empty, and then adds no colon after
        // the number.
        message.remove_suffix(1);
    }
    std::string words = number;
    if (!message.empty()) words += ": " + WideText::toUtf8(message);
    // The message is a view into this buffer, so it is freed only once its words have been copied.
    if (text != nullptr) ::LocalFree(text);
    return words;
}

FileSystem::FileError WindowsErrors::forCode(std::uint32_t code) {
    if (const std::optional<FileSystem::FileError> known = mapped(code)) return *known;
    // Held from the search to the insertion, so that two threads bringing the same new code cannot
    // change the map at once.
    const std::lock_guard lock(lock_);
    auto found = made_.find(code);
    if (found == made_.end()) found = made_.emplace(code, described(code)).first;
    // Entries are never changed or erased, so words given out earlier stay as they were when other
    // codes are added.
    return {ErrorNumber::InternalError, found->second};
}
