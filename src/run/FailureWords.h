#pragma once

#include <string>

// What went wrong with a file, in the plain words a user of the command
// line expects ("file not found", "permission denied", "disk full", ...).
namespace FailureWords {

// The words for an errno value.
std::string forErrno(int code);
// For a failure to open an existing file by its name: a missing file is
// "file not found" when its directory is there, "directory missing" when not.
std::string forOpening(int code, const std::string& name);
// For a failure to create a file: a missing name can only be a missing
// directory, as the file itself would have been made.
std::string forCreating(int code);

}  // namespace FailureWords
