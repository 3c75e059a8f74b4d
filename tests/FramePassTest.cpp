// Whole frames flipped by the running program on the headless display: what each
// shows, how the strip advances, and what happens when the display goes away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "ProgramHarness.h"
#include "display/Text.h"
#include "platform/PixelFormat.h"

using harness::Program;
using harness::StripColour;
using platform::Event;
using platform::HeadlessBackend;

namespace {

constexpr int kW = 640, kH = 480, kBannerX = 170, kBannerY = 225;

std::uint32_t OtherStripColour(int frame) {
    return 0x2020F0u - static_cast<std::uint32_t>(frame) * 0x000400u;
}

std::uint16_t Packed(std::uint32_t rrggbb, platform::PixelFormat f = platform::kRgb565) {
    return platform::Pack(rrggbb, f);
}

// The picture a pass should flip, drawn independently of the program: black, the
// strip colour through the banner's glyphs, the three white lines.
std::vector<std::uint16_t> Expected(std::uint32_t stripColour, const std::string& rate) {
    std::vector<std::uint16_t> banner(300 * 30, 0);
    text::Font::Open("Verdana", 22)
        ->Draw({banner.data(), 300, 300, 30}, 5, 0, Form1::siteAddress, 1);
    std::vector<std::uint16_t> screen(kW * kH, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            if (banner[y * 300 + x])
                screen[(kBannerY + y) * kW + kBannerX + x] = Packed(stripColour);
    auto font = text::Font::Default();
    const text::Target t{screen.data(), kW, kW, kH};
    font->Draw(t, 10, 10, "Frame Rate: " + rate + " fps", 0xFFFF);
    font->Draw(t, 10, 25, "Written by Orvandel,", 0xFFFF);
    font->Draw(t, 10, 40, "Visit my site at " + std::string(Form1::siteAddress), 0xFFFF);
    return screen;
}

// The strip frame a flipped picture shows through the banner, if any.
std::optional<int> StripFrameShown(const HeadlessBackend::Frame& f,
                                   std::uint32_t (*colour)(int) = StripColour) {
    for (int y = kBannerY; y < kBannerY + 30; ++y)
        for (int x = kBannerX; x < kBannerX + 300; ++x)
            if (std::uint16_t p = f.At(x, y))
                for (int i = 0; i < 20; ++i)
                    if (p == Packed(colour(i))) return i;
    return std::nullopt;
}

// Writes a 5-6-5 frame as a binary PPM, for a person to look at.
void WritePpm(const std::filesystem::path& path, const HeadlessBackend::Frame& f) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << f.width << " " << f.height << "\n255\n";
    for (std::uint16_t p : f.pixels) {
        const char rgb[] = {static_cast<char>(((p >> 11) & 31) * 255 / 31),
                            static_cast<char>(((p >> 5) & 63) * 255 / 63),
                            static_cast<char>((p & 31) * 255 / 31)};
        out.write(rgb, 3);
    }
}

TEST(FramePass, TheFirstFrameShowsStripFrameZeroThroughTheLettersAndChecking) {
    Program p;
    p.backend.ticks = 100;
    p.backend.keepFrames = true;
    p.Run([](HeadlessBackend& b) {
        if (b.flips == 1) b.PushEvent(Event::Click);
    });
    ASSERT_EQ(p.backend.frames.size(), 1u);
    const auto& f = p.backend.frames[0];
    WritePpm(std::filesystem::path(TEST_OUTPUT_DIR) / "first-frame.ppm", f);
    ASSERT_EQ(f.width, kW);
    ASSERT_EQ(f.height, kH);
    EXPECT_TRUE(f.pixels == Expected(StripColour(0), "Checking"))
        << "the first frame is not black with strip frame 0 in the letters and the three lines";
}

TEST(FramePass, TheStripAdvancesAtTheClocksPaceAndTheRateShowsAfterASecond) {
    Program p;
    p.backend.ticks = 100;
    p.backend.keepFrames = true;
    // 16 ms a frame: a step every third frame (48 ms).
    p.backend.onFlip = [](HeadlessBackend& b, const HeadlessBackend::Frame&) { b.ticks += 16; };
    p.Run([](HeadlessBackend& b) {
        if (b.flips == 130) b.PushEvent(Event::Click);
    });
    ASSERT_EQ(p.backend.frames.size(), 130u);
    std::set<int> seen;
    for (std::size_t k = 0; k < p.backend.frames.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        const std::optional<int> shown = StripFrameShown(p.backend.frames[k]);
        ASSERT_TRUE(shown.has_value());
        // The first pass steps at once (the last step is at tick 0); then one step
        // every 48 ms, each showing from the pass after it.
        const int expected = k == 0 ? 0 : static_cast<int>((1 + (k - 1) / 3) % 20);
        EXPECT_EQ(*shown, expected);
        seen.insert(*shown);
    }
    EXPECT_EQ(seen.size(), 20u) << "all 20 strip frames are shown and 19 goes back to 0";

    // The pass at tick 1012 (frame 57) is the first a second after tick 0; it counted
    // 58 passes, and its line still shows the old text.
    EXPECT_TRUE(p.backend.frames[57].pixels == Expected(StripColour(1 + 56 / 3), "Checking"));
    EXPECT_TRUE(p.backend.frames[58].pixels == Expected(StripColour((1 + 57 / 3) % 20), "58"));
}

TEST(FramePass, LosingTheDisplayStopsFlipsAndRegainingRestoresAndReloadsTheStrip) {
    Program p;
    p.backend.recordCalls = true;
    std::uint64_t flipsAtLoss = 0;
    std::uint64_t flipsAtRegain = 0;
    p.Run([&](HeadlessBackend& b) {
        if (b.pumps == 10) {
            b.LoseExclusive();
            flipsAtLoss = b.flips;
        }
        if (b.pumps == 200) {
            EXPECT_EQ(b.flips, flipsAtLoss) << "no flips while the display is away";
            EXPECT_FALSE(b.modeSet) << "the desktop has its mode while we are away";
            p.WriteTexture(harness::SolidFramesBmp(OtherStripColour));
            b.RegainExclusive();
            flipsAtRegain = b.flips;
        }
        if (b.pumps == 230) b.PushEvent(Event::Click);
    });
    EXPECT_EQ(p.status, 0);
    EXPECT_GT(p.backend.flips, flipsAtRegain) << "drawing resumed";
    EXPECT_TRUE(StripFrameShown(p.backend.lastFrame, OtherStripColour).has_value())
        << "the strip replaced during the loss is what shows";
    EXPECT_EQ(std::count(p.backend.calls.begin(), p.backend.calls.end(), "RestoreAllSurfaces"), 1);
    EXPECT_EQ(std::count(p.backend.calls.begin(), p.backend.calls.end(), "CreateSurfaceFromFile"),
              2);
    EXPECT_TRUE(p.DisplayGivenBack());
}

// A Paint dispatched by one of the pass's own DoEvents runs a whole nested pass. Where
// it arrives, the surfaces are rebuilt exactly once and drawing resumes.
TEST(FramePass, APaintDuringAPassRebuildsTheSurfacesOnce) {
    struct Case {
        const char* name;
        // Script from the loss on: `k` counts sweeps since the loss.
        void (*script)(HeadlessBackend& b, int k);
    } cases[] = {
        {"paint while still away, regained inside the nested pass",
         [](HeadlessBackend& b, int k) {
             if (k == 5) b.PushEvent(Event::Paint);
             if (k == 8) b.RegainExclusive();
         }},
        {"regained and painted in one sweep",
         [](HeadlessBackend& b, int k) {
             if (k == 5) {
                 b.RegainExclusive();
                 b.PushEvent(Event::Paint);
             }
         }},
        {"paint in the sweep after the wait ended",
         [](HeadlessBackend& b, int k) {
             // The wait loop sees the regain at sweep 5 and leaves; the pass's next
             // DoEvents is sweep 6.
             if (k == 4) b.RegainExclusive();
             if (k == 5) b.PushEvent(Event::Paint);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.backend.recordCalls = true;
        std::uint64_t lostAt = 0, flipsAfter = 0;
        p.Run([&](HeadlessBackend& b) {
            if (b.pumps == 10) {
                b.LoseExclusive();
                lostAt = b.pumps;
            }
            if (lostAt) c.script(b, static_cast<int>(b.pumps - lostAt));
            if (b.pumps == 60) {
                flipsAfter = b.flips;
            }
            if (b.pumps == 80) b.PushEvent(Event::Click);
        });
        EXPECT_EQ(std::count(p.backend.calls.begin(), p.backend.calls.end(), "RestoreAllSurfaces"),
                  1);
        EXPECT_EQ(
            std::count(p.backend.calls.begin(), p.backend.calls.end(), "CreateSurfaceFromFile"), 2);
        EXPECT_GT(p.backend.flips, flipsAfter) << "passes draw again after the restore";
        EXPECT_TRUE(StripFrameShown(p.backend.lastFrame).has_value());
    }
}

TEST(FramePass, AStripGoneAtARestoreLeavesTheScreenAsItWasAndAClickStillEnds) {
    Program p;
    std::vector<std::uint16_t> before;
    std::uint64_t flipsAtLoss = 0;
    p.Run([&](HeadlessBackend& b) {
        if (b.pumps == 10) {
            b.LoseExclusive();
            flipsAtLoss = b.flips;
            before = b.lastFrame.pixels;
        }
        if (b.pumps == 20) {
            std::filesystem::remove(p.TexturePath());
            b.RegainExclusive();
        }
        if (b.pumps == 100) b.PushEvent(Event::Click);
    });
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.backend.flips, flipsAtLoss);
    EXPECT_TRUE(p.backend.lastFrame.pixels == before);
    EXPECT_TRUE(p.DisplayGivenBack());
    EXPECT_EQ(p.errors, "") << "a failed pass is silent";
}

TEST(FramePass, AGarbageStripAtARestoreKeepsTheProgramRunning) {
    Program p;
    std::uint64_t flipsAtLoss = 0;
    p.Run([&](HeadlessBackend& b) {
        if (b.pumps == 10) {
            b.LoseExclusive();
            flipsAtLoss = b.flips;
        }
        if (b.pumps == 20) {
            p.WriteTexture({'B', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
            b.RegainExclusive();
        }
        if (b.pumps == 100) b.PushEvent(Event::Click);
    });
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.backend.flips, flipsAtLoss);
    EXPECT_TRUE(p.DisplayGivenBack());
}

TEST(FramePass, ABusyBlitterEndsThePassBeforeTheTextAndTheFlip) {
    Program p;
    p.backend.recordCalls = true;
    std::uint64_t flipsBefore = 0;
    std::size_t callsBefore = 0;
    p.Run([&](HeadlessBackend& b) {
        if (b.pumps == 6) {
            b.busyBlits = 1;
            flipsBefore = b.flips;
            callsBefore = b.calls.size();
        }
        if (b.pumps == 8) {
            EXPECT_EQ(b.flips, flipsBefore) << "the pass with the busy blit did not flip";
            const std::vector<std::string> pass(
                b.calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), b.calls.end());
            EXPECT_EQ(std::count(pass.begin(), pass.end(), "DrawText"), 0);
            b.PushEvent(Event::Click);
        }
    });
    EXPECT_EQ(p.status, 0);
}

TEST(FramePass, WorksOnA555Display) {
    Program p(platform::kRgb555);
    p.backend.ticks = 100;
    p.Run([](HeadlessBackend& b) {
        if (b.flips == 1) b.PushEvent(Event::Click);
    });
    ASSERT_EQ(p.backend.flips, 1u);
    // Some glyph pixel shows strip frame 0 in 5-5-5, white text is 0x7FFF.
    bool strip = false, white = false;
    for (std::uint16_t px : p.backend.lastFrame.pixels) {
        strip |= px == Packed(StripColour(0), platform::kRgb555);
        white |= px == 0x7FFF;
    }
    EXPECT_TRUE(strip);
    EXPECT_TRUE(white);
}

}  // namespace
