#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "io/FileSystem.h"

// Lines of an input file read again for the diagnostics that point at
// them, as an editor counts them: a line ends at an LF, and a CR right
// before the LF is its line end too. Reading stops after the last line
// wanted; a line that cannot be read, or is longer than any block can be
// by far, is left out, and its diagnostics go without it.
namespace SourceLines {

std::map<std::uint64_t, std::string> read(FileSystem& files, const std::string& name,
                                          const std::set<std::uint64_t>& wanted);

}  // namespace SourceLines
