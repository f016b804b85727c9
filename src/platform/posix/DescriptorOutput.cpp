#include "platform/posix/DescriptorOutput.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace {

// How long a descriptor someone made non-blocking may stay full before the
// terminal counts as gone.
constexpr int stalledWriteLimitMs = 5000;

}  // namespace

void DescriptorOutput::write(std::string_view bytes) {
    while (!gone_ && !bytes.empty()) {
        const ssize_t written = ::write(outputFd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd watched{outputFd_, POLLOUT, 0};
            if (::poll(&watched, 1, stalledWriteLimitMs) <= 0) gone_ = true;
        } else {
            gone_ = true;
        }
    }
}
