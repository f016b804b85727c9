/*
 * Checks how Windows error codes are translated into an error number and the words shown with it.
 * A table gives both for each code, and a single test passes the codes through
 * WindowsErrors::forCode and compares the two results.
 */
#include "platform/windows/WindowsErrors.h"

#include <gtest/gtest.h>

namespace {

struct ErrorCase {
    // Codes may share a number and differ in words: 2 and 18 both give 53, one as "file not
    // found", the other as "no more files". That is why both fields are compared.
    std::uint32_t code;
    int number;
    std::string_view words;
};

// The DOS error codes, the critical errors as Windows reports them (19 + the
// critical-error code), a full disk, refused names and a code of neither.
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
    {206, 64, "file name too long"},  {1, 51, "unexpected system error"},
};

TEST(WindowsErrorsTest, EachCodeHasItsNumberAndWords) {
    for (const ErrorCase& c : errorCases) {
        const FileSystem::FileError error = WindowsErrors::forCode(c.code);
        // The code is part of the failure text because the loop goes on after a mismatch.
        EXPECT_EQ(error.number, c.number) << "code " << c.code;
        EXPECT_EQ(error.words, c.words) << "code " << c.code;
    }
}

}  // namespace
