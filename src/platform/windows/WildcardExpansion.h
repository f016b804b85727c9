#pragma once

#include <string>
#include <vector>

#include "io/FileSystem.h"

// The FILE arguments of batch mode with their wildcards expanded, since
// neither cmd nor PowerShell expands them for a program. Only the last
// component of a name may hold them; it is matched, as a NameGlob of the
// Wildcards syntax ignoring letter case as the file system does, against
// the entries of its directory, and the names found replace it in the
// order dir lists them (FileSystem::listsBefore), each with the directory
// part as typed. As in dir and copy, a leading full stop is no more than a
// character: "*.iso" takes ".old.iso" too. A pattern
// that matches nothing stays as it is, so that it is reported as a file
// that is not there. No Windows file name holds a `*` or a `?`, so no name
// is lost to the expansion.
namespace WildcardExpansion {

std::vector<std::string> expand(FileSystem& files, const std::vector<std::string>& names);

}  // namespace WildcardExpansion
