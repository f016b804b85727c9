#pragma once

#include "core/ProgramKind.h"

// What the rules know of the run they translate for: the kind of program
// asked for, and whether the G64 insertion has been applied yet. A new run
// starts with firstZDone false.
struct TranslationState {
    ProgramKind kind = ProgramKind::Main;
    bool firstZDone = false;

    bool isSubprogram() const { return kind == ProgramKind::Subprogram; }
};
