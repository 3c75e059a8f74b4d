// The whole program on the headless display: time from main to the first flipped frame, then
// `passes` passes (default 1000) and the peak resident size. Under startup_timer (or with
// TARNAVEL_BENCH_FD set) it ends at the first frame instead, see FirstFrame.h.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Form1.h"
#include "app/Runtime.h"
#include "bench/FirstFrame.h"
#include "bench/ProgramDriver.h"
#include "platform/headless/HeadlessDriver.h"
#include "tests/ProcessStatus.h"

namespace {}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    const long passes = argc > 1 ? std::atol(argv[1]) : 1000;
    if (passes <= 0) {
        std::fprintf(stderr, "usage: startup_headless [PASSES]\n");
        return 2;
    }
    platform::HeadlessDriver driver{platform::kRgb565, &bench::BenchDriver::Fonts()};
    driver.programDirectory = BENCH_PROGRAM_DIR;
    double firstMs = 0;
    driver.onFlip = [&](platform::HeadlessDriver& b, const platform::HeadlessDriver::Frame&) {
        b.ticks += 1;
        if (b.flips == 1) {
            bench::FirstFrameShown();
            firstMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
        if (b.flips == static_cast<std::uint64_t>(passes)) b.PushEvent(platform::Event::Click);
    };
    const int status = vb::Run<Form1>(driver.drivers);
    std::printf("first frame %.2f ms after main; %llu passes; peak resident %ld kB\n", firstMs,
                static_cast<unsigned long long>(driver.flips), tests::ProcessStatusKb("VmHWM:"));
    return status;
}
