#pragma once

#include <array>
#include <cstddef>

#include "checks/Warning.h"

// Which warnings a call reports, and whether they fail their file: every
// warning is on unless -w silences them all or -Wno-NAME one of them.
struct WarningOptions {
    bool silenced = false;  // -w
    bool asErrors = false;  // -Werror: a file with a warning is not converted
    std::array<bool, Warnings::count> off{};

    bool reports(Warning warning) const { return !silenced && !off[static_cast<std::size_t>(warning)]; }
    void turn(Warning warning, bool on) { off[static_cast<std::size_t>(warning)] = !on; }
};
