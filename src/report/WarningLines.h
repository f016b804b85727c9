#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/Warning.h"
#include "checks/WarningOptions.h"

// The warnings of one file in the form compilers give them, one line each,
// so that editors and CI annotations pick them up:
// "FILE:LINE:COLUMN: warning: TEXT [-WNAME]", or, for a warning taken as
// an error, "FILE:LINE:COLUMN: error: TEXT [-Werror=NAME]".
namespace WarningLines {

std::string of(std::string_view shownFile, const std::vector<ProgramWarning>& warnings, const WarningOptions& options);

}  // namespace WarningLines
