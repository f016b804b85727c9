#pragma once

#include "frontends/dialogue/Keyboard.h"
#include "platform/KeyDecoder.h"
#include "platform/posix/DescriptorInput.h"
#include "platform/posix/SignalWatch.h"

// The keyboard as standard input delivers it: key by key from a terminal in
// raw mode, or the bytes of a pipe or file. A signal wakes the wait (through
// wakeFd) and is reported as Key::Interrupted; so is a break already
// recorded, before any more input is read, so that keys typed ahead never
// delay it. A resize or a continue after a stop also wakes the wait: the
// caller refreshes the display before it waits again, and the display then
// repaints whole.
//
// On a terminal the interrupt key read as a byte is recorded as SIGINT, and
// a hang-up as SIGHUP, so that the program ends by them as it would by the
// signals; a hang-up is never mistaken for the plain end of the keys.
class TerminalKeyboard final : public Keyboard {
public:
    TerminalKeyboard(int inputFd, int wakeFd, SignalWatch& signals)
        : signals_(signals), input_(inputFd, wakeFd), decoder_(input_) {}

    Key waitKey() override;
    void discardPending() override;

    // Between two steps of the work: reads the keys typed meanwhile without
    // waiting, and records an interrupt key among them.
    void lookForInterruptKey();
    // A request for the cursor's position has gone to the terminal: its
    // answer is to be taken out of the keys.
    void expectCursorAnswer() { input_.expectCursorAnswer(); }
    int cursorAnswersAwaited() const { return input_.cursorAnswersAwaited(); }
    void forgetCursorAnswers() { input_.forgetCursorAnswers(); }
    // The answer to the last request for the cursor's position, once every
    // request has its answer; the keys typed meanwhile stay to be read.
    std::optional<DescriptorInput::CursorAnswer> awaitCursorAnswer(std::chrono::milliseconds limit) {
        return input_.awaitCursorAnswer(limit, [this] { return signals_.endingRecorded(); });
    }

private:
    void recordInterruptKey();

    SignalWatch& signals_;
    DescriptorInput input_;
    KeyDecoder decoder_;
};
