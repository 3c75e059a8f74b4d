// The SDL display driver's Present on whatever display SDL opens (DISPLAY, or SDL_VIDEODRIVER such
// as dummy), next to a plain copy of the same bytes and an empty event sweep. The window is
// set up as the program sets it up: borderless, exclusive, 640 x 480 at 16 bits, shown.
//
//   present_bench [benchmark flags]
//   present_bench --count N [--no-program]
//                               N calls of each, one callgrind dump each (see Count.h), and
//                               the allocations each makes; then (unless --no-program) N
//                               passes of the program itself shown on this display
//                               ("pass+present"), and the bytes of pixels they sent
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Form1.h"
#include "bench/Count.h"
#include "bench/ProgramDriver.h"
#include "platform/sdl/SdlDisplay.h"

namespace {

constexpr int kW = 640, kH = 480;

using platform::sdl::SdlDisplay;

const char* PathName(SdlDisplay::PresentPath path) {
    switch (path) {
        case SdlDisplay::PresentPath::WindowSurface:
            return "window-surface";
        case SdlDisplay::PresentPath::Renderer:
            return "renderer";
        case SdlDisplay::PresentPath::Wayland:
            return "wayland-shm";
        case SdlDisplay::PresentPath::Undecided:
            break;
    }
    return "undecided";
}

struct Display {
    SdlDisplay driver{SdlDisplay::Invisible::Allowed};
    std::vector<std::uint16_t> frame, copy;

    Display() : frame(static_cast<std::size_t>(kW) * kH), copy(frame.size()) {
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
        platform::WindowDesc desc;
        desc.caption = "Tarnavel present bench";
        desc.borderless = true;
        desc.left = 157;
        desc.top = 108;
        desc.width = 471;
        desc.height = 375;
        driver.CreateWindow(desc);
        driver.SetExclusive(true);
        driver.SetDisplayMode(kW, kH, 16);
        driver.ShowWindow();
        // Let the window system map the window and settle its size.
        for (int i = 0; i < 20; ++i) {
            Sweep();
            Present();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Present() {
        platform::PresentOptions options;
        options.waitForRefresh = true;
        driver.Present({frame.data(), kW, kW, kH}, options);
    }
    void Copy() {
        std::memcpy(copy.data(), frame.data(), frame.size() * sizeof frame[0]);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    void Sweep() {
        platform::Event event;
        while (driver.Poll(event)) {
        }
    }
};

// The real program's passes, each with its flip, shown on an SDL display: what a pass costs
// where the present sends only what changed.
int CountProgramPasses(int passes) {
    bench::BenchDriver driver;
    driver.realClock = true;
    SdlDisplay display{SdlDisplay::Invisible::Allowed};
    int failures = 0;
    const int status = bench::RunProgram(
        driver,
        [&](Form1& form) {
            // Over a second of passes at the display's rate: the rate line has its text.
            for (int i = 0; i < 80; ++i) form.blt();
            const std::uint64_t before = display.SurfaceBytesSent();
            bench::Count(
                "pass+present", [&] { form.blt(); }, 0, passes);
            std::printf("sent pass+present %.0f\n",
                        static_cast<double>(display.SurfaceBytesSent() - before) / passes);
        },
        &display);
    if (status != 0) ++failures;
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    int countPasses = 0;
    bool program = true;
    if (argc == 4 && std::strcmp(argv[3], "--no-program") == 0) {
        program = false;
        --argc;
    }
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        countPasses = std::atoi(argv[2]);
        if (countPasses <= 0) {
            std::fprintf(stderr, "present_bench: --count needs a positive number of calls\n");
            return 2;
        }
    } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    }
    try {
        {
            Display display;
            const char* path = PathName(display.driver.CurrentPresentPath());
            std::printf("present path: %s\n", path);
            std::fflush(stdout);
            const std::function<void()> present = [&] { display.Present(); };
            const std::function<void()> copy = [&] { display.Copy(); };
            const std::function<void()> sweep = [&] { display.Sweep(); };
            if (countPasses > 0) {
                // Allocations are reported, not refused: on X11 the window system's own
                // libraries allocate a reply for the round trip that ends each present.
                const std::uint64_t before = display.driver.SurfaceBytesSent();
                bench::Count("present", present, 0, countPasses);
                std::printf(
                    "sent present %.0f\n",
                    static_cast<double>(display.driver.SurfaceBytesSent() - before) / countPasses);
                bench::Count("copy", copy, 10, countPasses);
                bench::Count("sweep", sweep, 10, countPasses);
            } else {
                benchmark::AddCustomContext("present path", path);
                for (auto* c : {&present, &copy, &sweep}) {
                    const char* name = c == &present ? "present" : c == &copy ? "copy" : "sweep";
                    benchmark::RegisterBenchmark(name, [c](benchmark::State& state) {
                        for (auto _ : state) (*c)();
                    });
                }
                benchmark::RunSpecifiedBenchmarks();
                benchmark::Shutdown();
            }
        }
        // One display driver at a time: the next one starts SDL anew.
        if (countPasses > 0 && program) return CountProgramPasses(countPasses) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "present_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
