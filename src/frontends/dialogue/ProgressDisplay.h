#pragma once

#include "engine/RunState.h"

// Connection point of the run driver for the progress display: the count of
// the input's lines before the conversion, and the redraw after each block.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void countLines(RunState& state) = 0;
    virtual void updateProgress(const RunState& state) = 0;
};
