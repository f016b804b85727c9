#include "checks/ProgramNumbers.h"

#include <algorithm>

#include "core/Escaping.h"

std::optional<ProgramWarning> ProgramNumbers::claim(const std::string& shownInput, const WarningCheck::Header& header) {
    const auto earlier = std::find_if(claimed_.begin(), claimed_.end(),
                                      [&](const Claimed& claimed) { return claimed.line == header.line; });
    if (earlier == claimed_.end()) {
        claimed_.push_back({header.line, shownInput, header.blockLine});
        return std::nullopt;
    }
    return ProgramWarning{Warning::SameProgramNumber, header.blockLine, header.column,
                          "the header " + Escaping::quoted(header.line) + " is also that of " + earlier->shownInput +
                              ":" + std::to_string(earlier->blockLine) +
                              ": one program overwrites the other on the control",
                          // The flagged text is the header block's DFS.
                          3};
}
