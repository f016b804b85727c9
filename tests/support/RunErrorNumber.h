#pragma once

#include <functional>

#include "core/RunError.h"

// The number of the RunError that an action raises, or 0 when it raises none.
inline int runErrorNumberOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RunError& error) {
        return error.number();
    }
    return 0;
}
