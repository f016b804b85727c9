#pragma once

#include <string>

#include "e2e/ShellQuoting.h"

// The assignments that go before a shell command starting the converter, so
// that it reads the long conversion's input (long.iso) slowly, a few
// milliseconds a block, and the conversion takes seconds however fast the
// program is. The sanitizers' runtime is then not the first library, which
// it accepts when told.
inline std::string slowInputAssignments() {
    return "LD_PRELOAD=" + shellQuoted(CC300_SLOW_INPUT_LIBRARY) +
           " CC300_SLOW_INPUT=long.iso ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" ";
}
