#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "checks/Warning.h"

// Which warnings a call reports, and which of them fail their file, set as
// compilers set theirs. A warning named by itself (-WNAME, -Wno-NAME,
// -Werror=NAME, -Wno-error=NAME) keeps what it was told, whatever an
// option for every warning (-Wall, -Wno-all, -Werror, -Wno-error) says
// before or after it; -w silences every warning. By default every warning
// is reported and none fails its file.
struct WarningOptions {
    bool silenced = false;                                     // -w
    bool allOn = true;                                         // -Wall, -Wextra (the default); -Wno-all, -Wno-extra
    bool asErrors = false;                                     // -Werror: a file with a warning is not converted
    std::array<std::optional<bool>, Warnings::count> on{};     // -WNAME, -Wno-NAME
    std::array<std::optional<bool>, Warnings::count> error{};  // -Werror=NAME, -Wno-error=NAME

    bool reports(Warning warning) const { return !silenced && on[index(warning)].value_or(allOn); }
    // Whether the warning, once reported, fails its file.
    bool failsWith(Warning warning) const { return reports(warning) && error[index(warning)].value_or(asErrors); }
    bool failsWithAny(std::span<const ProgramWarning> warnings) const {
        for (const ProgramWarning& found : warnings) {
            if (failsWith(found.warning)) return true;
        }
        return false;
    }

    void turn(Warning warning, bool turnedOn) { on[index(warning)] = turnedOn; }
    // -Werror=NAME turns the warning on too; -Wno-error=NAME leaves that as it is.
    void takeAsError(Warning warning, bool taken) {
        error[index(warning)] = taken;
        if (taken) turn(warning, true);
    }

private:
    static std::size_t index(Warning warning) { return static_cast<std::size_t>(warning); }
};
