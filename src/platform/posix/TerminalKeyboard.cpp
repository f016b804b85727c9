/*
 * Turns input bytes into keys through the decoder, and records an interrupt key or a hang-up met
 * on the way as a signal.
 */
#include "platform/posix/TerminalKeyboard.h"

#include <csignal>

Key TerminalKeyboard::waitKey() {
    if (signals_.isSet()) return Key::of(Key::Kind::Interrupted);
    const Key key = decoder_.next();
    recordInterruptKey();
    // Without a hang-up, EndOfInput goes to the caller unchanged.
    if (key.kind == Key::Kind::EndOfInput && input_.hungUp()) {
        signals_.recordSignal(SIGHUP);
        return Key::of(Key::Kind::Interrupted);
    }
    return key;
}

void TerminalKeyboard::discardPending() {
    input_.discardPending();
    decoder_.reset();
}

void TerminalKeyboard::lookForInterruptKey() {
    input_.readAhead();
    recordInterruptKey();
}

void TerminalKeyboard::recordInterruptKey() {
    if (input_.takeInterruptKey()) signals_.recordSignal(SIGINT);
}
