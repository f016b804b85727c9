/*
 * Polls for a break cheaply: recorded signals and screen failures first, then the keyboard,
 * throttled by call count and elapsed time.
 */
#include "platform/posix/TerminalBreaks.h"

bool TerminalBreaks::isSet() const {
    if (signals_.isSet() || screen_.failure() != 0) return true;
    // The count starts at 0, so the first call that gets here while looking reads the clock, then
    // every 64th.
    if (!looking_ || --callsUntilClockRead_ > 0) return false;
    callsUntilClockRead_ = callsPerClockRead;
    const auto now = clock_.now();
    if (now - lastLook_ < lookInterval) return false;
    lastLook_ = now;
    keyboard_.lookForInterruptKey();
    return signals_.isSet();
}
