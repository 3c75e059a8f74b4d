// Starts a program RUNS times and prints the time from exec to its first frame (FirstFrame.h):
// minimum, median and maximum. A program that ends without reporting a frame is a failure.
//
//   startup_timer RUNS [--preload SHIM.so] PROGRAM [ARGS...]
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long long NowNs() {
    // The monotonic clock is system-wide, so a reading taken in the child can be set against one
    // from the parent, and changes to the wall clock don't disturb it.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Nanoseconds to the first frame, or -1.
long long RunOnce(char** argv, const char* preload) {
    // Both ends close on exec, so the started program inherits just the duplicate made for it
    // below.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    // Taken before the fork, so the cost of fork and exec is part of the measured time.
    const long long t0 = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int writeEnd = dup(fds[1]);  // without close-on-exec
        setenv("TARNAVEL_BENCH_FD", std::to_string(writeEnd).c_str(), 1);
        setenv("TARNAVEL_BENCH_T0_NS", std::to_string(t0).c_str(), 1);
        if (preload) setenv("LD_PRELOAD", preload, 1);
        execv(argv[0], argv);
        // Reached only if execv failed; the non-zero status makes the parent count the run as
        // failed.
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop below would never see end of file
    // once the child is gone.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[64] = {};
    std::size_t got = 0;
    // Reads until end of file or 63 bytes, as a report may arrive in pieces. The last byte stays
    // zero and ends the string for atoll.
    for (ssize_t n;
         got < sizeof buffer - 1 && (n = read(fds[0], buffer + got, sizeof buffer - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A number alone is not enough: the program must also have exited by itself with status 0.
    if (got == 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atoll(buffer);
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    const int runs = argc > next ? std::atoi(argv[next++]) : 0;
    const char* preload = nullptr;
    if (argc > next + 1 && std::strcmp(argv[next], "--preload") == 0) {
        preload = argv[next + 1];
        next += 2;
    }
    // atoi gives 0 for text that is no number, so a bad RUNS ends here too.
    if (runs <= 0 || next >= argc) {
        std::fprintf(stderr, "usage: startup_timer RUNS [--preload SHIM.so] PROGRAM [ARGS...]\n");
        return 2;
    }
    std::vector<long long> times;
    for (int i = 0; i < runs; ++i) {
        const long long ns = RunOnce(argv + next, preload);
        if (ns < 0) {
            std::fprintf(stderr, "startup_timer: %s showed no frame (run %d)\n", argv[next], i + 1);
            return 1;
        }
        times.push_back(ns);
    }
    std::sort(times.begin(), times.end());
    // With an even number of runs the median is the upper of the middle two: of 4 sorted times,
    // index 2.
    std::printf("startup %s: min %.2f ms, median %.2f ms, max %.2f ms over %d runs\n", argv[next],
                times.front() / 1e6, times[times.size() / 2] / 1e6, times.back() / 1e6, runs);
    return 0;
}
