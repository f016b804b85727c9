#pragma once

#include "console/BreakFlag.h"
#include "console/Keyboard.h"
#include "platform/KeyDecoder.h"
#include "platform/posix/DescriptorInput.h"

// The keyboard as standard input delivers it: key by key from a terminal in
// raw mode, or the bytes of a pipe or file. A signal wakes the wait (through
// wakeFd) and is reported as Key::Interrupted; so is a break already
// recorded, before any more input is read, so that keys typed ahead never
// delay it. A resize or a continue after a stop also wakes the wait: the
// caller refreshes the display before it waits again, and the display then
// repaints whole.
class TerminalKeyboard final : public Keyboard {
public:
    TerminalKeyboard(int inputFd, int wakeFd, const BreakFlag& breakFlag)
        : breakFlag_(breakFlag), input_(inputFd, wakeFd), decoder_(input_) {}

    Key waitKey() override;
    void discardPending() override;

private:
    const BreakFlag& breakFlag_;
    DescriptorInput input_;
    KeyDecoder decoder_;
};
