#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

// Runs `work` as a user that access rights hold for, and returns what it
// returned. As root, where they do not hold, `work` runs in a child
// process that first gives up root as `setpriv --reuid=65534
// --regid=65534 --clear-groups` does: no supplementary groups, then the
// group, then the user, each real, effective and saved. The child runs the
// work in place rather than executing a program as that user, which would
// need the build's directories to be open to it. A child that cannot give
// up root, or fails otherwise, returns a text that says so.
inline std::string asUnprivilegedUser(const std::function<std::string()>& work) {
    if (::geteuid() != 0) return work();
    constexpr unsigned nobody = 65534;
    int channel[2];
    if (::pipe(channel) != 0) return "<no pipe to the unprivileged child>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        int status = 1;
        if (::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
            ::setresuid(nobody, nobody, nobody) == 0) {
            std::string result;
            try {
                result = work();
                status = 0;
            } catch (const std::exception& error) {
                result = std::string("<the unprivileged work threw: ") + error.what() + ">";
            }
            for (std::size_t written = 0; written < result.size();) {
                const ssize_t put = ::write(channel[1], result.data() + written, result.size() - written);
                if (put <= 0) break;
                written += static_cast<std::size_t>(put);
            }
        }
        ::_exit(status);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return "<no unprivileged child>";
    }
    std::string result;
    char piece[4096];
    for (ssize_t got; (got = ::read(channel[0], piece, sizeof piece)) > 0;) {
        result.append(piece, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<the unprivileged child failed: " + result + ">";
    return result;
}
