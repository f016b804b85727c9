#include "engine/ThreadStarter.h"

#include <new>
#include <system_error>
#include <utility>

std::thread ThreadStarter::start(std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

ThreadStarter& ThreadStarter::system() {
    // It holds nothing: one for the whole program serves every caller.
    static ThreadStarter starter;
    return starter;
}
