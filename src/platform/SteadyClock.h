/*
 * Reads std::chrono::steady_clock, so setting the system time cannot distort measured intervals.
 */
#pragma once

#include "platform/Clock.h"

// The machine's monotonic clock.
class SteadyClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};
