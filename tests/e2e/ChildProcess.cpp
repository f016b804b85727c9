/*
 * Starts a program with its standard streams on pipes and gathers what it writes until it ends or
 * its time is up. The parent forks, the child prepares itself and execs, and one loop then reaps,
 * feeds input and drains both outputs in turn, so that neither side stalls on a full pipe.
 * Ignoring SIGPIPE applies to the whole calling process and outlasts the run; the child sets it
 * back to the default, since an ignored signal stays ignored across exec.
 */
#include "e2e/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

using Clock = std::chrono::steady_clock;

// An end that is -1 is not open; closing, polling and the checks in the loop all rely on that.
struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe() {
    int ends[2] = {-1, -1};
    // Close-on-exec leaves the new program only its dup2 copies. Holding the writing end of its
    // own input, it would never see that input end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    return {ends[0], ends[1]};
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Follows the shell's convention: an exit with 3 gives 3, an end by SIGTERM (15) gives 128 + 15 =
// 143.
int statusOf(int waitStatus, bool& signalled) {
    signalled = WIFSIGNALED(waitStatus);
    return signalled ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(const ChildRequest& request, char* const* argv, Pipe in, Pipe out, Pipe err) {
    ::setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    if (request.sigpipeBlocked) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGPIPE);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    }
    // 126 here and 127 after a failed exec reach the caller as ordinary exit statuses, with ended
    // set.
    if (!request.directory.empty() && ::chdir(request.directory.c_str()) != 0) ::_exit(126);
    ::dup2(in.read, STDIN_FILENO);
    ::dup2(out.write, STDOUT_FILENO);
    ::dup2(err.write, STDERR_FILENO);
    // Closed only after the dup2 calls, which would open the descriptor again.
    if (request.inputClosed) ::close(STDIN_FILENO);
    if (request.outputClosed) ::close(STDOUT_FILENO);
    ::execvp(argv[0], argv);
    ::_exit(127);
}

// Reads what is there without waiting; false once the pipe is at its end.
bool drain(int fd, std::string& into, std::size_t limit, bool& overflowed) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            // Bytes past the limit are still read, so the child is not held up. With a limit of
            // 10, 8 bytes kept and 5 read, room is 2: two are appended, three dropped and the
            // overflow noted.
            const std::size_t room = into.size() < limit ? limit - into.size() : 0;
            const std::size_t kept = static_cast<std::size_t>(got) < room ? static_cast<std::size_t>(got) : room;
            into.append(buffer, kept);
            if (kept < static_cast<std::size_t>(got)) overflowed = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // An empty pipe that still has a writer gives EAGAIN, hence true; end of file and other
        // errors give false. This needs a non-blocking descriptor, or the read would wait.
        return got < 0 && errno == EAGAIN;
    }
}

}  // namespace

ChildOutcome ChildProcess::run(const ChildRequest& request) {
    // A child that stops reading its input must not kill us with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // Built before the fork because allocating is not async-signal-safe. The pointers borrow the
    // request's strings.
    std::vector<char*> argv;
    for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    ChildOutcome outcome;
    if (request.arguments.empty()) return outcome;
    Pipe in = makePipe(), out = makePipe(), err = makePipe();
    if (in.read < 0 || out.read < 0 || err.read < 0) {
        for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write}) closeIfOpen(*fd);
        return outcome;
    }

    const pid_t pid = ::fork();
    if (pid == 0) becomeChild(request, argv.data(), in, out, err);
    // While the parent held a writing end, the output pipes would never reach their end.
    closeIfOpen(in.read);
    closeIfOpen(out.write);
    closeIfOpen(err.write);
    if (pid < 0) {
        closeIfOpen(in.write);
        closeIfOpen(out.read);
        closeIfOpen(err.read);
        return outcome;
    }
    // Only the parent's ends become non-blocking; the child's ends are separate open files and
    // still block as usual.
    for (int fd : {in.write, out.read, err.read}) ::fcntl(fd, F_SETFL, O_NONBLOCK);

    std::size_t written = 0;
    if (request.input.empty()) closeIfOpen(in.write);
    const auto deadline = Clock::now() + request.limit;
    int waitStatus = 0;
    for (;;) {
        if (::waitpid(pid, &waitStatus, WNOHANG) == pid) break;
        // The negative pid kills the whole process group. The outcome keeps the output read so
        // far, with ended false and status -1.
        if (Clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &waitStatus, 0);
            closeIfOpen(in.write);
            closeIfOpen(out.read);
            closeIfOpen(err.read);
            return outcome;
        }
        // poll skips negative descriptors, so closed pipes need no special case. The 20 ms timeout
        // bounds how late the child's end or the deadline is noticed.
        pollfd watched[3] = {{in.write, POLLOUT, 0}, {out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        ::poll(watched, 3, 20);
        if (in.write >= 0 && (watched[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = ::write(in.write, request.input.data() + written, request.input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            // A child that closed its input makes the write fail with EPIPE; the rest then counts
            // as written, and the pipe is closed below.
            if (put < 0 && errno != EAGAIN && errno != EINTR) written = request.input.size();
            if (written == request.input.size()) closeIfOpen(in.write);
        }
        if (out.read >= 0 && !drain(out.read, outcome.output, request.outputLimit, outcome.outputOverflowed))
            closeIfOpen(out.read);
        if (err.read >= 0 && !drain(err.read, outcome.errors, request.outputLimit, outcome.outputOverflowed))
            closeIfOpen(err.read);
        // Searched in all output gathered so far, since the text may arrive split over several
        // reads.
        if (out.read >= 0 && !request.closeOutputAfter.empty() &&
            outcome.output.find(request.closeOutputAfter) != std::string::npos)
            closeIfOpen(out.read);
    }
    // What the child wrote before it ended is still in the pipes; anything a
    // grandchild that holds them writes later is not waited for.
    if (out.read >= 0) drain(out.read, outcome.output, request.outputLimit, outcome.outputOverflowed);
    if (err.read >= 0) drain(err.read, outcome.errors, request.outputLimit, outcome.outputOverflowed);
    closeIfOpen(in.write);
    closeIfOpen(out.read);
    closeIfOpen(err.read);
    outcome.ended = true;
    outcome.status = statusOf(waitStatus, outcome.signalled);
    return outcome;
}
