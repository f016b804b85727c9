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
    // Notes the header of a converted file, and gives the warning for it
    // when an earlier file of the call has the same header line.
    std::optional<ProgramWarning> claim(const std::string& shownInput, const WarningCheck::Header& header);

private:
    struct Claimed {
        std::string line;
        std::string shownInput;
        std::uint64_t blockLine = 0;
    };
    std::vector<Claimed> claimed_;
};
