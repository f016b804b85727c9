// Preloaded into the converter by the end-to-end tests, so that a long
// conversion is long by its input: every read of a file whose name is the
// one in CC300_SLOW_INPUT waits a few milliseconds first, as a file fed from
// a slow disk would. Every other read goes straight through.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace {

constexpr long waitPerRead = 4'000'000;  // nanoseconds

bool isSlowInput(int handle) {
    const char* wanted = std::getenv("CC300_SLOW_INPUT");
    if (wanted == nullptr || *wanted == '\0') return false;
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0) return false;
    const std::string_view name(target, static_cast<std::size_t>(length));
    const std::string_view last = name.substr(name.rfind('/') + 1);
    return last == wanted;
}

}  // namespace

extern "C" ssize_t read(int handle, void* into, size_t count) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const auto next = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    if (isSlowInput(handle)) {
        // A signal ends the wait early, as it would end a wait for the disk
        // that the program could not tell from this one.
        const int saved = errno;
        const timespec wait{0, waitPerRead};
        ::nanosleep(&wait, nullptr);
        errno = saved;
    }
    return next(handle, into, count);
}
