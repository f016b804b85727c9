#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/Clock.h"
#include "platform/FramePacer.h"
#include "platform/posix/TerminalKeyboard.h"

// Paces the frames by the terminal's own answers: once half the budget has
// gone out beyond the last answered request, a frame ends with a request
// for the cursor's position (ESC [ 6 n), and the answer, which comes in
// with the keys, says that the terminal has read every byte before it. While a request is unanswered,
// frames go out only as long as the bytes written since the last answered
// one stay within a small budget; after that they are held back until the
// answer comes, so that a terminal that has stopped reading holds a few
// kilobytes of the program's at most.
//
// A terminal that has never answered is not waited for beyond a second: it
// may answer no request at all, whatever terminfo says, and is then written
// unpaced. Nor is an answer awaited that cannot come: one asked before a
// Ctrl-Z (the shell had the terminal, and may have read it) or not asked at all (the program was in the
// background, where nothing is written); and one unanswered for long is
// given up, and asked again with the next frame, so that a lost answer
// costs a frame every few seconds instead of the screen.
class TerminalPacer final : public FramePacer {
public:
    // The bytes beyond the last answered request, beyond which frames wait.
    static constexpr std::size_t budget = 2048;
    // How long a frame before a key wait or the end waits for an answer.
    static constexpr std::chrono::milliseconds patience{300};
    // How long the hand-back waits for an answer still owed.
    static constexpr std::chrono::milliseconds settling{50};
    // A terminal that has never answered is written unpaced after this.
    static constexpr std::chrono::milliseconds firstAnswerLimit{1000};
    // An answer unanswered this long is taken for lost.
    static constexpr std::chrono::milliseconds lostAnswerLimit{5000};

    TerminalPacer(int outputFd, TerminalKeyboard& keyboard, const Clock& clock)
        : outputFd_(outputFd), keyboard_(keyboard), clock_(clock) {}

    bool readyForFrame(bool willWait) override;
    std::string_view closeFrame(std::size_t size) override;
    void settle() override;

private:
    // Takes in the answers that have come, and forgets a request whose
    // answer cannot come any more.
    void lookForAnswer();
    void forgetRequest();

    int outputFd_;
    TerminalKeyboard& keyboard_;
    const Clock& clock_;
    bool paced_ = true;
    bool everAnswered_ = false;
    bool requestOut_ = false;
    std::chrono::steady_clock::time_point requestedAt_{};
    unsigned suspendsAtRequest_ = 0;
    // Bytes written since the last answered request, and since the one out.
    std::size_t unconfirmed_ = 0;
    std::size_t sinceRequest_ = 0;
};
