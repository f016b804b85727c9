/*
 * Remembers the header line of each file in a call, with the place it came from, and answers a
 * repeated header with a warning that points at both files.
 */
#include "checks/ProgramNumbers.h"

#include <algorithm>

#include "core/Escaping.h"

std::optional<ProgramWarning> ProgramNumbers::claim(const std::string& input, const WarningCheck::Header& header) {
    const auto earlier = std::find_if(claimed_.begin(), claimed_.end(),
                                      [&](const Claimed& claimed) { return claimed.line == header.line; });
    // Only the first file with a header is stored, so a third one with the same header is also
    // compared with, and pointed at, the first.
    if (earlier == claimed_.end()) {
        claimed_.push_back({header.line, input, header.blockLine, header.column});
        return std::nullopt;
    }
    // The header's block is flagged from its DFS on.
    const std::string shownHeader = Escaping::quoted(header.line);
    ProgramWarning same{Warning::SameProgramNumber,
                        header.blockLine,
                        header.column,
                        "the header " + shownHeader +
                            " is also that of an earlier file: one program overwrites the other on the control",
                        3,
                        {}};
    // Nothing was added to the list on this path, so the iterator is still valid here.
    same.note = WarningNote{earlier->input, earlier->blockLine, earlier->column,
                            "the earlier file with the header " + shownHeader, 3};
    return same;
}
