#pragma once

#include <cstdint>

#include "io/FileSystem.h"

// The one table of Windows error codes (GetLastError) for both front ends:
// the run-time error number and the plain words. Windows reports the DOS
// error codes themselves (2 file not found, 3 path not found, 5 access
// denied, ...) and the DOS critical errors as 19 to 31 (the critical-error
// code plus 19), so both DOS tables apply as they stand; a full disk (39,
// 112) is 61, and a name Windows refuses (123, 206) is 64.
namespace WindowsErrors {

FileSystem::FileError forCode(std::uint32_t code);

}  // namespace WindowsErrors
