#pragma once

#include <chrono>

// The time the renderer's rate limit is measured by.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};
