#pragma once

#include <chrono>

#include "platform/CursorReport.h"
#include "platform/posix/DescriptorOutput.h"
#include "platform/posix/TerminalKeyboard.h"

// The cursor's position as the terminal reports it: the request (ESC [ 6 n)
// goes out with the screen, the answer comes in with the keys, which stay
// to be read. For a terminal that is both the keyboard and the screen and
// that terminfo says answers the request; a signal cuts the wait short.
class TerminalCursorReport final : public CursorReport {
public:
    // Long enough for a terminal at the far end of a slow link.
    static constexpr std::chrono::milliseconds patience{300};

    TerminalCursorReport(DescriptorOutput& screen, TerminalKeyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

    std::optional<Answer> ask() override;

private:
    DescriptorOutput& screen_;
    TerminalKeyboard& keyboard_;
};
