#include "frontends/serial/ProgramSender.h"

#include <algorithm>
#include <array>
#include <span>
#include <thread>

namespace {

constexpr char dc1 = 0x11;
constexpr char dc3 = 0x13;

// How long one wait may last, so that a break is seen soon.
constexpr SerialLine::Milliseconds breakCheck{50};

}  // namespace

ProgramSender::ProgramSender(SerialLine& line, const SerialProfile& profile, const BreakFlag* breaks, Progress progress)
    : line_(line),
      profile_(profile),
      breaks_(breaks),
      progress_(std::move(progress)),
      characterTime_(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
          std::uint64_t{1000000000} * profile.bitsPerCharacter() / std::max(profile.baud, 1U)))),
      timeout_(std::chrono::seconds(profile.timeoutSeconds)) {}

void ProgramSender::listen(SerialLine::Milliseconds limit) {
    std::array<char, 64> heard{};
    const std::size_t count = line_.read(heard, limit);
    if (profile_.handshake != SerialProfile::Handshake::XonXoff) return;
    // The last of the control's signals is the one in force.
    for (std::size_t index = 0; index < count; ++index) {
        if (heard[index] == dc3) stopped_ = true;
        if (heard[index] == dc1) stopped_ = false;
    }
}

bool ProgramSender::waitForGo(Outcome& outcome) {
    const Clock::time_point since = Clock::now();
    while (stopped_) {
        if (breaks_ != nullptr && breaks_->isSet()) {
            outcome.end = End::Interrupted;
            outcome.words = "interrupted";
            return false;
        }
        if (Clock::now() - since >= timeout_) {
            outcome.end = End::TimedOut;
            outcome.words = "the control sent no DC1 within the timeout of " + std::to_string(profile_.timeoutSeconds) +
                            " s: it has stopped answering";
            return false;
        }
        listen(breakCheck);
    }
    // The line stood still meanwhile: it does not make up for the pause.
    lineFreeAt_ = std::max(lineFreeAt_, Clock::now());
    return true;
}

bool ProgramSender::sendRange(const std::string& bytes, std::size_t from, std::size_t to, bool breakable,
                              Outcome& outcome) {
    Clock::time_point lastTaken = Clock::now();
    std::size_t position = from;
    while (position < to) {
        if (breakable && breaks_ != nullptr && breaks_->isSet()) {
            outcome.end = End::Interrupted;
            outcome.words = "interrupted";
            return false;
        }
        if (stopped_ && !waitForGo(outcome)) return false;
        const Clock::time_point now = Clock::now();
        lineFreeAt_ = std::max(lineFreeAt_, now);
        // What the port holds: by the line's pace, or by its own count when
        // the line is slower than its baud says.
        const auto paced =
            static_cast<std::size_t>((lineFreeAt_ - now + characterTime_ - Clock::duration(1)) / characterTime_);
        const std::size_t held = std::max(paced, line_.waitingToGo());
        const std::size_t room = held < ahead ? ahead - held : 0;
        const std::size_t wanted = std::min(ahead / 2, to - position);
        if (room >= wanted) {
            const std::size_t count = std::min(room, to - position);
            const std::size_t taken = line_.write(std::span<const char>(bytes.data() + position, count), breakCheck);
            if (taken == 0) {
                if (Clock::now() - lastTaken >= timeout_) {
                    outcome.end = End::TimedOut;
                    outcome.words = "the port took nothing within the timeout of " +
                                    std::to_string(profile_.timeoutSeconds) +
                                    " s: the control holds the line (check the handshake and the cable)";
                    return false;
                }
            } else {
                position += taken;
                outcome.bytes = position;
                lineFreeAt_ += characterTime_ * static_cast<Clock::rep>(taken);
                lastTaken = Clock::now();
                if (progress_) progress_(position);
            }
            listen(SerialLine::Milliseconds(0));
        } else {
            // Until the line has room for the next few characters.
            const Clock::duration due = lineFreeAt_ - now - characterTime_ * static_cast<Clock::rep>(ahead - wanted);
            listen(std::max(SerialLine::Milliseconds(1),
                            std::min(breakCheck, std::chrono::ceil<SerialLine::Milliseconds>(due))));
        }
    }
    return true;
}

ProgramSender::Outcome ProgramSender::send(const BlockFraming::Framed& framed) {
    Outcome outcome;
    lineFreeAt_ = Clock::now();
    stopped_ = profile_.handshake == SerialProfile::Handshake::XonXoff && profile_.waitForXon;
    const std::string& bytes = framed.bytes;
    const std::size_t trailerStart = bytes.size() - std::min(framed.trailer, bytes.size());
    if (!sendRange(bytes, 0, bytes.size(), true, outcome)) {
        if (outcome.end == End::Interrupted && profile_.trailerOnBreak && framed.trailer > 0) {
            stopped_ = false;
            Outcome trailer;
            sendRange(bytes, std::max(trailerStart, outcome.bytes), bytes.size(), false, trailer);
        }
        return outcome;
    }
    // The send ends when the line has sent the last character. What the
    // control says meanwhile is left on the line: it may be the start of
    // its answer to a read-back.
    std::this_thread::sleep_until(lineFreeAt_);
    line_.drain(std::chrono::duration_cast<SerialLine::Milliseconds>(timeout_));
    return outcome;
}
