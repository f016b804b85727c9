/*
 * Sends the request through the screen and takes the answer from the keyboard, within the time
 * limit.
 */
#include "platform/posix/TerminalCursorReport.h"

#include "platform/posix/EscapeSequences.h"

std::optional<CursorReport::Answer> TerminalCursorReport::ask() {
    screen_.write(EscapeSequences::askCursorPosition);
    if (screen_.gone()) return std::nullopt;
    // Registered before the wait, so that the answer is taken out of the keys.
    keyboard_.expectCursorAnswer();
    const auto answer = keyboard_.awaitCursorAnswer(patience);
    if (!answer) return std::nullopt;
    return Answer{answer->row, answer->column};
}
