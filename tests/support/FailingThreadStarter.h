#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <utility>

#include "engine/ThreadStarter.h"

// Starts threads as the system does, except that its `failing`th start
// (counted from 1) starts none, as where the user's processes are at their
// limit; with `andAfter`, no start from that one on starts one either. It
// counts the starts asked for, so that a sweep over `failing` knows when a
// run asks for fewer. Threads ask for starts too.
class FailingThreadStarter final : public ThreadStarter {
public:
    FailingThreadStarter(std::size_t failing, bool andAfter) : failing_(failing), andAfter_(andAfter) {}

    std::thread start(std::function<void()> body) override {
        const std::size_t number = ++asked_;
        if (number == failing_ || (andAfter_ && number > failing_)) return {};
        return ThreadStarter::start(std::move(body));
    }

    std::size_t asked() const { return asked_; }

private:
    std::size_t failing_;
    bool andAfter_;
    std::atomic<std::size_t> asked_{0};
};
