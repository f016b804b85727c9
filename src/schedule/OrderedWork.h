#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "engine/ThreadStarter.h"

// Work on a row of items, done by several threads at once and handed back
// on the calling thread in the items' order, whatever order the work ends
// in: the finished items at the head of the row go back together, as one
// run, once enough of them have gathered, once all are done, or once the
// first of them has waited long enough. A worker does not start an item
// that is too far ahead of the ones handed back, so that what waits to go
// back stays bounded.
//
// With one worker the items are done on the calling thread itself, one
// after the other. Where the system starts fewer workers than planned, those
// it started do the work; where it starts none, the calling thread does.
class OrderedWork {
public:
    struct Plan {
        std::size_t workers = 1;
        std::size_t ahead = 256;                   // items finished or started but not yet handed back, at most
        std::size_t gather = 128;                  // a run this long goes back at once
        std::chrono::milliseconds patience{1000};  // how long a finished head waits for more
        std::chrono::milliseconds tick{200};       // how often `tick` is called while the caller waits
        ThreadStarter* threads = &ThreadStarter::system();
    };

    using Work = std::function<void(std::size_t item)>;
    using HandBack = std::function<void(std::size_t from, std::size_t to)>;  // the items [from, to)
    using Tick = std::function<void()>;
    using Stopped = std::function<bool()>;

    // Does the work of items 0 .. count-1. Once `stopped` says so no item is
    // started any more; the items started are waited for (their work looks
    // at the stop itself) and handed back with the rest that finished.
    // Returns the number of items handed back.
    static std::size_t run(std::size_t count, const Plan& plan, const Work& work, const HandBack& handBack,
                           const Tick& tick, const Stopped& stopped);

private:
    static std::size_t runHere(std::size_t count, const Plan& plan, const Work& work, const HandBack& handBack,
                               const Tick& tick, const Stopped& stopped);
};
