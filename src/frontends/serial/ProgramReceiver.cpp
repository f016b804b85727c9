/*
 * Collects bytes from the line in short waits and feeds them to ReceivedPrograms until it reports
 * the end, the line falls silent or a break is set. Whatever the ending, the programs gathered so
 * far are returned with it.
 */
#include "frontends/serial/ProgramReceiver.h"

#include <array>
#include <chrono>

ProgramReceiver::Outcome ProgramReceiver::receive() {
    using Clock = std::chrono::steady_clock;
    // How long one wait may last, so that a break is seen soon.
    constexpr SerialLine::Milliseconds breakCheck{50};
    const Clock::duration silence = std::chrono::seconds(profile_.timeoutSeconds);
    Outcome outcome;
    ReceivedPrograms programs(profile_);
    std::array<char, 4096> bytes{};
    Clock::time_point lastByte{};
    while (true) {
        if (breaks_ != nullptr && breaks_->isSet()) {
            outcome.end = End::Interrupted;
            break;
        }
        const std::size_t count = line_.read(bytes, breakCheck);
        if (count == 0) {
            // The byte count guards lastByte, which holds no real time before the first read.
            if (outcome.bytes > 0 && Clock::now() - lastByte >= silence) {
                outcome.end = End::Silent;
                break;
            }
            continue;
        }
        lastByte = Clock::now();
        outcome.bytes += count;
        const bool ended = programs.take(std::string_view(bytes.data(), count));
        if (progress_) progress_(programs.blocks(), outcome.bytes);
        if (ended) break;
    }
    outcome.programs = programs.finish();
    return outcome;
}
