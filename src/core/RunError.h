#pragma once

#include <exception>

// A failure of the run, carrying the run-time error number that the run
// driver's handler tests (53 is "file not found"; every other number takes
// the general path). The locator is the source line of the failing step; it
// appears only in the short fatal report.
class RunError : public std::exception {
public:
    RunError(int number, int locator) noexcept : number_(number), locator_(locator) {}

    int number() const noexcept { return number_; }
    int locator() const noexcept { return locator_; }
    const char* what() const noexcept override { return "run error"; }

private:
    int number_;
    int locator_;
};

// The locator defaults to the caller's source line.
[[noreturn]] inline void raiseRunError(int number, int line = __builtin_LINE()) {
    throw RunError(number, line);
}

// The run-time error numbers of the whole program.
namespace ErrorNumber {
inline constexpr int IllegalArgument = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int DivisionByZero = 11;
inline constexpr int OutOfTextStorage = 14;
inline constexpr int TextTooLong = 15;
inline constexpr int PrinterOutOfPaper = 27;
inline constexpr int InternalError = 51;
inline constexpr int FileNotFound = 53;
inline constexpr int BadFileMode = 54;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DeviceIoError = 57;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEnd = 62;
// Not a number of the original table: a block longer than 255 bytes, which
// would otherwise come back in pieces that are other NC blocks.
inline constexpr int LineTooLong = 63;
inline constexpr int BadFileName = 64;
inline constexpr int TooManyFiles = 67;
inline constexpr int WriteProtected = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int DiskMediaError = 72;
inline constexpr int RenameAcrossDisks = 74;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace ErrorNumber
