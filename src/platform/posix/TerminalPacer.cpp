#include "platform/posix/TerminalPacer.h"

#include "platform/posix/EscapeSequences.h"
#include "platform/posix/SignalWatch.h"

bool TerminalPacer::readyForFrame(bool willWait) {
    if (!paced_) return true;
    lookForAnswer();
    if (!paced_ || !requestOut_ || unconfirmed_ < budget) return true;
    if (!willWait) return false;
    keyboard_.awaitCursorAnswer(patience);
    lookForAnswer();
    return !requestOut_ || unconfirmed_ < budget;
}

std::string_view TerminalPacer::closeFrame(std::size_t size) {
    unconfirmed_ += size;
    sinceRequest_ += size;
    // Asked only once half the budget is out: an answer the program has
    // not read yet when Ctrl-Z hands the terminal to the shell is read by
    // the shell as typed, and so is best rare. From the background nothing
    // reaches the terminal, the request neither.
    if (!paced_ || requestOut_ || unconfirmed_ < budget / 2 || !SignalWatch::inForeground(outputFd_)) return {};
    requestOut_ = true;
    requestedAt_ = clock_.now();
    suspendsAtRequest_ = SignalWatch::suspendsSoFar();
    sinceRequest_ = 0;
    unconfirmed_ += EscapeSequences::askCursorPosition.size();
    keyboard_.expectCursorAnswer();
    return EscapeSequences::askCursorPosition;
}

void TerminalPacer::settle() {
    if (!paced_ || !requestOut_ || !everAnswered_) return;
    keyboard_.awaitCursorAnswer(settling);
}

void TerminalPacer::lookForAnswer() {
    if (!requestOut_) return;
    keyboard_.lookForInterruptKey();
    if (keyboard_.cursorAnswersAwaited() == 0) {
        requestOut_ = false;
        everAnswered_ = true;
        unconfirmed_ = sinceRequest_;
        return;
    }
    const auto waited = clock_.now() - requestedAt_;
    if (SignalWatch::suspendsSoFar() != suspendsAtRequest_ || waited >= lostAnswerLimit) {
        forgetRequest();
    } else if (!everAnswered_ && waited >= firstAnswerLimit) {
        paced_ = false;
    }
}

void TerminalPacer::forgetRequest() {
    keyboard_.forgetCursorAnswers();
    requestOut_ = false;
    unconfirmed_ = sinceRequest_;
}
