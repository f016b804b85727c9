#pragma once

#include <cstdint>

#include "core/Text.h"
#include "core/TranslationState.h"

// The state of one conversion run, owned by the run driver and handed to
// the progress display and the block handler. Every field returns to its
// start value (empty, 0, false) when the run is reset.
struct RunState {
    Text inputName;
    Text subprogramMode;  // the operator's answer: "Y" for a subprogram, "N" for a main program
    Text outputName;
    Text currentBlock;
    // Exact whole-number counts: a single-precision count would stop at
    // 16,777,216 lines and the progress bar would then freeze and lie.
    std::uint64_t lineTotal = 0;
    std::uint64_t linesRead = 0;
    // Where the block being read or converted begins in the input file, as
    // an editor counts: the LF bytes before it plus one, and its byte column
    // on that line, from 1.
    std::uint64_t blockLine = 0;
    std::uint64_t blockColumn = 0;
    // The kind of program taken from the answer, and firstZDone, which the
    // dispatcher sets once the G64 insertion has been applied in this run.
    TranslationState translation;
};
