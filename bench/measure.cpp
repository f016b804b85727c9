// bench_measure: runs one command and reports what it cost.
//
//   bench_measure REPORT COMMAND [ARGUMENT...]
//
// Runs COMMAND with this process's standard input and output and, when it
// has ended, writes one line to the file REPORT:
//   <wall seconds> <user seconds> <system seconds> <peak resident KB> <exit status>
// The peak resident memory is the command's own: a process keeps the peak
// of the image it replaced at exec, so the command is started from this
// small process rather than from the benchmark's interpreter, whose memory
// would otherwise be reported as the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

double secondsOf(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_measure REPORT COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    const double started = now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 1;
    }
    const double wall = now() - started;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    std::FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(report, "%.6f %.6f %.6f %ld %d\n", wall, secondsOf(usage.ru_utime), secondsOf(usage.ru_stime),
                 usage.ru_maxrss, exitStatus);
    return std::fclose(report) == 0 ? 0 : 1;
}
