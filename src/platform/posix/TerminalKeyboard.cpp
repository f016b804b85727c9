#include "platform/posix/TerminalKeyboard.h"

Key TerminalKeyboard::waitKey() {
    if (breakFlag_.isSet()) return Key::of(Key::Kind::Interrupted);
    return decoder_.next();
}

void TerminalKeyboard::discardPending() {
    input_.discardPending();
    decoder_.reset();
}
