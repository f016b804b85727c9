#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "platform/ByteSource.h"

// The bytes of an input file descriptor (the keyboard's terminal, or
// whatever standard input is), read as they become available. The wait also
// watches a wake-up descriptor, readable when a signal has arrived. A read
// of no bytes, an I/O error or a closed descriptor is the end of the input.
//
// From a terminal, the interrupt key's byte (Ctrl-C, which a terminal in
// raw mode passes on when it is not the program's controlling terminal)
// wakes the caller as a signal would, and is noted for takeInterruptKey;
// a terminal that has hung up is noted for hungUp. A wait from the
// background stops the program until it is continued, and then ends as if
// a signal had woken it.
class DescriptorInput final : public ByteSource {
public:
    static constexpr std::uint8_t interruptKey = 3;

    DescriptorInput(int inputFd, int wakeFd);

    Read next(std::chrono::milliseconds timeout) override;

    // Reads what a terminal holds right now into the buffer, without
    // waiting, so that an interrupt key typed during the work is seen; the
    // keys before it stay to be read.
    void readAhead();
    // Whether the interrupt key has been read since the last call.
    bool takeInterruptKey() { return std::exchange(interruptKeyRead_, false); }
    // Whether the input ended because its terminal hung up.
    bool hungUp() const { return hungUp_; }

    // The terminal's answers to requests for the cursor's position
    // (ESC [ row ; column R) come in with the keys, in the order asked. Each
    // request sent is announced here; its answer is then taken out of the
    // input wherever it comes, and the keys around it stay to be read. A
    // key wait that takes one out ends as if a signal had woken it, so that
    // the caller looks again at what the answer allows.
    struct CursorAnswer {
        int row;
        int column;
    };
    void expectCursorAnswer() { ++answersAwaited_; }
    int cursorAnswersAwaited() const { return answersAwaited_; }
    // The answers still awaited will not come (the requests were lost).
    void forgetCursorAnswers() {
        answersAwaited_ = 0;
        lastAnswer_.reset();
    }
    // Waits up to `limit` for the answers to every request announced, and
    // gives the last. Nothing when they did not all come in time, giveUp
    // says so when a signal wakes the wait, or no room is left for them.
    std::optional<CursorAnswer> awaitCursorAnswer(std::chrono::milliseconds limit, const std::function<bool()>& giveUp);

    // Throws away what has been typed but not yet read, without waiting:
    // the terminal's input queue, or what a pipe or file holds right now.
    void discardPending();

private:
    // A read from the background: stops the program until it is continued.
    Read waitForTheForeground();
    void drainWakeUps();
    void noteInterruptKeys(std::size_t from);
    // Finds an answer among the bytes not yet read and cuts it out.
    std::optional<CursorAnswer> takeCursorAnswer();
    // Cuts out every awaited answer the bytes not yet read hold; whether any.
    bool takeAwaitedAnswers();

    int inputFd_;
    int wakeFd_;
    bool terminal_;
    bool interruptKeyRead_ = false;
    bool hungUp_ = false;
    std::array<std::uint8_t, 256> buffer_{};
    std::size_t readAt_ = 0;
    std::size_t filled_ = 0;
    int answersAwaited_ = 0;
    std::optional<CursorAnswer> lastAnswer_;
};
