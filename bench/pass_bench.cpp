// One frame pass, side by side: the floor (what the pass must at least write), the same
// pass written on SDL2 alone, and the real program's pass with each of its stages.
//
//   pass_bench [benchmark flags]   Google Benchmark: time per pass, allocations per pass
//   pass_bench --count N           N passes of each case, one callgrind dump each (see
//                                  Count.h); fails if a steady pass of ours allocates
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/Count.h"
#include "bench/ProgramDriver.h"
#if TARNAVEL_SDL_PEER
#include "bench/SdlPeer.h"
#endif
#include "display/Text.h"

using namespace dx7;

namespace {

constexpr int kW = 640, kH = 480, kBannerX = 170, kBannerY = 225;
constexpr int kFrameW = 300, kFrameH = 30;

// A memset of the screen and two plain copies of a 300 x 30 rectangle: no pass can write
// its picture with less.
class Floor {
  public:
    Floor()
        : screen_(static_cast<std::size_t>(kW) * kH),
          strip_(static_cast<std::size_t>(kFrameW) * kFrameH * 20, 0x1234),
          overlay_(static_cast<std::size_t>(kFrameW) * kFrameH, 0xFFFF) {}

    void Pass() {
        std::memset(screen_.data(), 0, screen_.size() * sizeof screen_[0]);
        Copy(strip_.data() + frame_ * kFrameW * kFrameH);
        Copy(overlay_.data());
        frame_ = (frame_ + 1) % 20;
        benchmark::DoNotOptimize(screen_.data());
        benchmark::ClobberMemory();
    }

  private:
    void Copy(const std::uint16_t* from) {
        std::uint16_t* to = screen_.data() + kBannerY * kW + kBannerX;
        for (int y = 0; y < kFrameH; ++y)
            std::memcpy(to + y * kW, from + y * kFrameW, kFrameW * sizeof *from);
    }

    std::vector<std::uint16_t> screen_, strip_, overlay_;
    int frame_ = 0;
};

struct Case {
    std::string name;
    std::function<void()> pass;
    bool ours = false;  // must not allocate once warm
};

std::vector<Case> MakeCases(Form1& form, Floor& floor, const bench::FrameLines& lines,
                            bench::BenchDriver& driver) {
    RECT screen{0, 0, kW, kH};
    RECT overlaySource{0, 0, kFrameW, kFrameH};
    std::vector<Case> cases = {
        {"floor", [&floor] { floor.Pass(); }},
        {"ours/pass", [&form] { form.blt(); }, true},
        {"ours/pass+headless_copy",
         [&form, &driver] {
             driver.copyFrames = true;
             form.blt();
             driver.copyFrames = false;
         },
         true},
        {"ours/fill", [&form, screen] { form.backBuffer.BltColorFill(screen, 0); }, true},
        {"ours/strip",
         [&form] {
             form.backBuffer.BltFast(kBannerX, kBannerY, form.stripSurface, form.StripSourceRect(),
                                     DDBLTFAST_WAIT);
         },
         true},
        {"ours/overlay",
         [&form, overlaySource] {
             form.backBuffer.BltFast(kBannerX, kBannerY, form.overlaySurface, overlaySource,
                                     DDBLTFAST_SRCCOLORKEY);
         },
         true},
        {"ours/text",
         [&form, &lines] {
             form.backBuffer.DrawText(10, 10, lines.rate, false);
             form.backBuffer.DrawText(10, 25, lines.credit, false);
             form.backBuffer.DrawText(10, 40, lines.site, false);
         },
         true},
        {"ours/flip", [&form] { form.primarySurface.Flip(nullptr, DDFLIP_WAIT); }, true},
    };
    return cases;
}

void Register(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& state) {
            for (int i = 0; i < 20; ++i) c.pass();
            const std::uint64_t before = bench::Allocations();
            for (auto _ : state) c.pass();
            state.counters["allocs/pass"] =
                benchmark::Counter(static_cast<double>(bench::Allocations() - before) /
                                   static_cast<double>(state.iterations()));
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    int countPasses = 0;
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        countPasses = std::atoi(argv[2]);
        if (countPasses <= 0) {
            std::fprintf(stderr, "pass_bench: --count needs a positive number of passes\n");
            return 2;
        }
    } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    }

    bench::BenchDriver driver;
    int failures = 0;
    const int status = bench::RunProgram(driver, [&](Form1& form) {
        // A little over a virtual second of passes: the rate line settles on its steady
        // text and every glyph is in the cache.
        for (int i = 0; i < 1100; ++i) form.blt();
        const bench::FrameLines lines(form);
        Floor floor;
        std::vector<Case> cases = MakeCases(form, floor, lines, driver);
#if TARNAVEL_SDL_PEER
        bench::SdlPeer peer(BENCH_PROGRAM_DIR "/texture.bmp",
                            text::Font::Default(bench::BenchDriver::Fonts())->File(),
                            text::Font::Open(bench::BenchDriver::Fonts(), "Verdana", 22)->File(),
                            {lines.rate, lines.credit, lines.site});
        cases.insert(cases.begin() + 1, {{"peer/rendered", [&peer] { peer.PassRendered(); }},
                                         {"peer/cached", [&peer] { peer.PassCached(); }}});
#endif
        if (countPasses > 0) {
            // A steady pass draws its text from the glyph cache: nothing is rasterised.
            const auto rasterised = [] {
                return text::Font::Default(bench::BenchDriver::Fonts())->RasterisedGlyphs() +
                       text::Font::Open(bench::BenchDriver::Fonts(), "Verdana", 22)
                           ->RasterisedGlyphs();
            };
            const std::uint64_t glyphs = rasterised();
            for (const Case& c : cases) {
                const bench::CountResult r = bench::Count(c.name, c.pass, 50, countPasses);
                if (c.ours && r.allocations != 0) {
                    std::fprintf(stderr, "pass_bench: %s allocated %llu times in %d passes\n",
                                 c.name.c_str(), static_cast<unsigned long long>(r.allocations),
                                 countPasses);
                    ++failures;
                }
            }
            if (rasterised() != glyphs) {
                std::fprintf(stderr, "pass_bench: steady passes rasterised %llu glyphs\n",
                             static_cast<unsigned long long>(rasterised() - glyphs));
                ++failures;
            }
            return;
        }
        Register(cases);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
    if (status != 0) std::fprintf(stderr, "pass_bench: the program ended with status %d\n", status);
    return status != 0 || failures != 0 ? 1 : 0;
}
