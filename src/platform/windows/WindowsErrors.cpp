#include "platform/windows/WindowsErrors.h"

#include "core/RunError.h"

FileSystem::FileError WindowsErrors::forCode(std::uint32_t code) {
    using namespace ErrorNumber;
    switch (code) {
        // DOS error codes.
        case 2: return {FileNotFound, "file not found"};
        case 3: return {PathNotFound, "directory missing"};
        case 4: return {TooManyFiles, "too many open files"};
        case 5: return {PathFileAccessError, "permission denied"};
        case 6: return {InternalError, "bad file descriptor"};
        case 8: return {OutOfMemory, "out of memory"};
        case 15: return {FileNotFound, "invalid drive"};
        case 16: return {PathFileAccessError, "is the current directory"};
        case 17: return {RenameAcrossDisks, "not the same disk"};
        case 18: return {FileNotFound, "no more files"};
        // The critical errors, 19 + their code.
        case 19: return {WriteProtected, "disk write-protected"};
        case 20: return {DeviceIoError, "unit not recognised"};
        case 21: return {DiskNotReady, "drive not ready"};
        case 22: return {InternalError, "unknown command"};
        case 23: return {DiskMediaError, "data error"};
        case 24: return {InternalError, "bad request"};
        case 25: return {DiskMediaError, "seek error"};
        case 26: return {DiskMediaError, "media type not recognised"};
        case 27: return {DiskMediaError, "sector not found"};
        case 28: return {PrinterOutOfPaper, "printer out of paper"};
        case 29: return {DiskMediaError, "write fault"};
        case 30: return {DiskMediaError, "read fault"};
        case 31: return {DeviceIoError, "general failure"};
        // Codes DOS did not have.
        case 39:
        case 112: return {DiskFull, "disk full"};
        case 123: return {BadFileName, "invalid file name"};
        case 206: return {BadFileName, "file name too long"};
        case 32: return {InternalError, "file in use by another program"};
        case 33: return {InternalError, "file locked by another program"};
        case 109:
        case 232: return {InternalError, "broken pipe"};
        default: return {InternalError, "unexpected system error"};
    }
}
