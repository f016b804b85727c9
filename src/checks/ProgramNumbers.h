#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checks/Warning.h"
#include "checks/WarningCheck.h"

// The header lines that the files of one call give, for the check over the
// whole call: two programs with the same header line (P1001 and P101 both
// renumber to % SPF 101) overwrite each other on the control.
class ProgramNumbers {
public:
    // Notes the header of a converted file, named as the call names it,
    // and gives the warning for it when an earlier file of the call has the
    // same header line, with a note at the earlier file's header.
    std::optional<ProgramWarning> claim(const std::string& input, const WarningCheck::Header& header);

private:
    struct Claimed {
        std::string line;
        std::string input;
        std::uint64_t blockLine = 0;
        std::size_t column = 1;
    };
    std::vector<Claimed> claimed_;
};
