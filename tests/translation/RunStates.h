#pragma once

#include "run/RunState.h"

// Run states for the two answers to the subprogram question.
inline RunState mainProgramState() {
    RunState state;
    state.subprogramMode = "N";
    return state;
}

inline RunState subprogramState() {
    RunState state;
    state.subprogramMode = "Y";
    return state;
}
