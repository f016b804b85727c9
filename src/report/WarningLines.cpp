#include "report/WarningLines.h"

std::string WarningLines::of(std::string_view shownFile, const std::vector<ProgramWarning>& warnings,
                             const WarningOptions& options) {
    std::string lines;
    for (const ProgramWarning& warning : warnings) {
        const bool asErrors = options.failsWith(warning.warning);
        lines.append(shownFile)
            .append(":")
            .append(std::to_string(warning.line))
            .append(":")
            .append(std::to_string(warning.column))
            .append(asErrors ? ": error: " : ": warning: ")
            .append(warning.text)
            .append(asErrors ? " [-Werror=" : " [-W")
            .append(Warnings::info(warning.warning).name)
            .append("]\n");
    }
    return lines;
}
