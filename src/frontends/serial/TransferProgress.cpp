/*
 * Words the counts of a transfer and paces the redrawing of its line. The texts depend on their
 * arguments alone, while the times of the start and of the last drawing are kept in the object.
 * Drawing does not check the pace itself, so a caller asks due first.
 */
#include "frontends/serial/TransferProgress.h"

#include <algorithm>

namespace {

double secondsOf(std::chrono::nanoseconds elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

std::string rateOf(std::size_t bytes, std::chrono::nanoseconds elapsed) {
    const double seconds = secondsOf(elapsed);
    // With no time elapsed the rate is 0, as a division would give no number that the cast below
    // could take.
    const double perSecond = seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
    return std::to_string(static_cast<unsigned long long>(perSecond)) + " bytes/s";
}

// m:ss, the minutes as many as there are.
std::string durationOf(unsigned long long seconds) {
    const unsigned long long rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace

std::string TransferProgress::sent(Counts done, Counts all, std::chrono::nanoseconds elapsed, unsigned bitsPerCharacter,
                                   unsigned baud) {
    // Capped at the total, so that the unsigned subtraction cannot wrap.
    const std::size_t left = all.bytes - std::min(done.bytes, all.bytes);
    // Rounded up to whole seconds, from the baud and not the measured rate: 2585 bytes of 10 bits
    // at 9600 baud are 25850 bits, so 3 seconds. A baud of 0 counts as 1.
    const unsigned long long lineSeconds =
        (static_cast<unsigned long long>(left) * bitsPerCharacter + std::max(baud, 1U) - 1) / std::max(baud, 1U);
    return "block " + std::to_string(done.blocks) + " of " + std::to_string(all.blocks) + ", " +
           std::to_string(done.bytes) + " of " + std::to_string(all.bytes) + " bytes, " + rateOf(done.bytes, elapsed) +
           ", " + durationOf(lineSeconds) + " left";
}

std::string TransferProgress::received(Counts done, std::chrono::nanoseconds elapsed) {
    return std::to_string(done.blocks) + (done.blocks == 1 ? " block, " : " blocks, ") + std::to_string(done.bytes) +
           (done.bytes == 1 ? " byte, " : " bytes, ") + rateOf(done.bytes, elapsed);
}

bool TransferProgress::due(Clock::time_point now) const {
    // The first drawing waits for firstAfter alone: at 500 ms, then at 700 ms at the earliest.
    return now - start_ >= firstAfter && (!drawnOnce_ || now - drawnAt_ >= interval);
}

void TransferProgress::draw(std::string_view what, std::string_view counts, Clock::time_point now) {
    drawnOnce_ = true;
    drawnAt_ = now;
    std::string text(what);
    text += ": ";
    text += counts;
    // The counts without the name when both do not fit.
    line_.show(text.size() > line_.room() ? std::string(counts) : std::move(text));
}

void TransferProgress::clear() {
    line_.clear();
}
