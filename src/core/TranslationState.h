#pragma once

#include "core/ProgramKind.h"

// What the rules know of the run they translate for: the kind of program
// asked for, and whether the G64 insertion has been applied yet. A new run
// starts with firstZDone false. It is all the dispatcher's rules read
// besides the block, and so all of their state that crosses blocks.
struct TranslationState {
    ProgramKind kind = ProgramKind::Main;
    bool firstZDone = false;

    bool isSubprogram() const { return kind == ProgramKind::Subprogram; }
    friend bool operator==(const TranslationState&, const TranslationState&) = default;
};
