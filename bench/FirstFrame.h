// The start-up measure shared by the start-up programs and the present shim: a launcher
// (startup_timer) puts its exec time in TARNAVEL_BENCH_T0_NS and a pipe's descriptor in
// TARNAVEL_BENCH_FD; at the first frame shown, the measured process writes the nanoseconds
// since then to the pipe and ends on the spot. Without TARNAVEL_BENCH_FD nothing happens.
#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline void FirstFrameShown() {
    const char* fd = std::getenv("TARNAVEL_BENCH_FD");
    if (fd == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    const char* t0 = std::getenv("TARNAVEL_BENCH_T0_NS");
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld\n", ns - (t0 ? std::atoll(t0) : ns));
    if (write(std::atoi(fd), line, static_cast<std::size_t>(n)) != n) _exit(3);
    _exit(0);
}

}  // namespace bench
