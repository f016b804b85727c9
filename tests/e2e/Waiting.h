#pragma once

#include <chrono>
#include <thread>

// Asks `check` every 20 ms until it says yes or `limit` has passed; true
// when it said yes.
template <typename Check>
bool pollUntil(std::chrono::milliseconds limit, Check check) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (check()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
