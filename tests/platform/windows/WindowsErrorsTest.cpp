#include "platform/windows/WindowsErrors.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct ErrorCase {
    // Codes may share a number and differ in words: 2 and 18 both give 53, one as "file not
    // found", the other as "no more files". That is why both fields are compared.
    std::uint32_t code;
    int number;
    std::string_view words;
};

// The DOS error codes, the critical errors as Windows reports them (19 + the
// critical-error code), a full disk and refused names.
const ErrorCase errorCases[] = {
    {2, 53, "file not found"},        {3, 76, "directory missing"},
    {4, 67, "too many open files"},   {5, 75, "permission denied"},
    {6, 51, "bad file descriptor"},   {8, 7, "out of memory"},
    {15, 53, "invalid drive"},        {16, 75, "is the current directory"},
    {17, 74, "not the same disk"},    {18, 53, "no more files"},
    {19, 70, "disk write-protected"}, {20, 57, "unit not recognised"},
    {21, 71, "drive not ready"},      {22, 51, "unknown command"},
    {23, 72, "data error"},           {24, 51, "bad request"},
    {25, 72, "seek error"},           {26, 72, "media type not recognised"},
    {27, 72, "sector not found"},     {28, 27, "printer out of paper"},
    {29, 72, "write fault"},          {30, 72, "read fault"},
    {31, 57, "general failure"},      {39, 61, "disk full"},
    {112, 61, "disk full"},           {123, 64, "invalid file name"},
    {206, 64, "file name too long"},
};

TEST(WindowsErrorsTest, EachCodeHasItsNumberAndWords) {
    WindowsErrors errors;
    for (const ErrorCase& c : errorCases) {
        const FileSystem::FileError error = errors.forCode(c.code);
        EXPECT_EQ(error.number, c.number) << "code " << c.code;
        EXPECT_EQ(error.words, c.words) << "code " << c.code;
    }
}

// A code of neither table keeps its number, in decimal and in hex, and is
// followed by the system's own text for it, on one line.
TEST(WindowsErrorsTest, AnUnknownCodeIsToldByNumberAndTheSystemsText) {
    WindowsErrors errors;
    const FileSystem::FileError error = errors.forCode(ERROR_IO_DEVICE);  // 1117
    EXPECT_EQ(error.number, 51);
    const std::string words(error.words);
    EXPECT_TRUE(words.starts_with("error 1117 (0x45D): ")) << words;
    EXPECT_GT(words.size(), std::string_view("error 1117 (0x45D): ").size()) << words;
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
    // The system has no text for a code no one gave out: the number alone.
    EXPECT_EQ(WindowsErrors::described(0x3FFFFFFF), "error 1073741823 (0x3FFFFFFF)");
}

// The words of a code made at run time stay where they are while other
// codes come, so that a failure told earlier still names its cause.
TEST(WindowsErrorsTest, TheWordsOfAnUnknownCodeOutliveLaterCodes) {
    WindowsErrors errors;
    const FileSystem::FileError first = errors.forCode(ERROR_IO_DEVICE);
    const std::string kept(first.words);
    for (std::uint32_t code = 1000; code < 1200; ++code) errors.forCode(code);
    EXPECT_EQ(first.words, kept);
    EXPECT_EQ(errors.forCode(ERROR_IO_DEVICE).words.data(), first.words.data());
}

}  // namespace
