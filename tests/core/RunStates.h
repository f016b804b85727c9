#pragma once

#include "core/TranslationState.h"

// Translation states for the two kinds of program.
inline TranslationState mainProgramState() {
    return TranslationState{ProgramKind::Main, false};
}

inline TranslationState subprogramState() {
    return TranslationState{ProgramKind::Subprogram, false};
}
