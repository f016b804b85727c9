#pragma once

#include <cstdint>

#include "text/Text.h"

// The state of one conversion run, owned by the run driver and handed to
// the progress display and the block handler. Every field returns to its
// start value (empty, 0, false) when the run is reset.
struct RunState {
    Text inputName;
    Text subprogramMode;  // "Y" for a subprogram, "N" for a main program
    Text outputName;
    Text currentBlock;
    // Exact whole-number counts: a single-precision count would stop at
    // 16,777,216 lines and the progress bar would then freeze and lie.
    std::uint64_t lineTotal = 0;
    std::uint64_t linesRead = 0;
    bool firstZDone = false;

    bool isSubprogram() const { return subprogramMode == "Y"; }
};
