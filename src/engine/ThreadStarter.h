#pragma once

#include <functional>
#include <thread>

// Starts the threads that share a conversion's work. The system may start
// no more of them (the user's processes at their limit, no memory for
// another stack): then the thread given back is not joinable, and the
// caller goes on with the threads it has, its own among them, rather than
// end the program.
class ThreadStarter {
public:
    virtual ~ThreadStarter() = default;

    // Runs `body` on a thread of its own; a thread that is not joinable
    // when none could be started.
    virtual std::thread start(std::function<void()> body);

    // The system's threads, as std::thread starts them.
    static ThreadStarter& system();
};
