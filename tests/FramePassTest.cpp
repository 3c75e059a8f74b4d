// Whole frames flipped by the running program on the headless display: what each
// shows, how the strip advances, and what happens when the display goes away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <set>

#include "ProgramHarness.h"
#include "TestFonts.h"
#include "display/Text.h"
#include "platform/PixelFormat.h"

using harness::Program;
using harness::StripColour;
using platform::Event;
using platform::HeadlessDriver;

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
    text::Font::Open(harness::TestFonts(), "Verdana", 22)
        ->Draw({banner.data(), 300, 300, 30}, 5, 0, Form1::siteAddress, 1);
    std::vector<std::uint16_t> screen(kW * kH, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            if (banner[y * 300 + x])
                screen[(kBannerY + y) * kW + kBannerX + x] = Packed(stripColour);
    auto font = text::Font::Default(harness::TestFonts());
    const text::Target t{screen.data(), kW, kW, kH};
    font->Draw(t, 10, 10, "Frame Rate: " + rate + " fps", 0xFFFF);
    font->Draw(t, 10, 25, "Written by Orvandel,", 0xFFFF);
    font->Draw(t, 10, 40, "Visit my site at " + std::string(Form1::siteAddress), 0xFFFF);
    return screen;
}

// The strip frame a flipped picture shows through the banner, if any.
std::optional<int> StripFrameShown(const HeadlessDriver::Frame& f,
                                   std::uint32_t (*colour)(int) = StripColour) {
    for (int y = kBannerY; y < kBannerY + 30; ++y)
        for (int x = kBannerX; x < kBannerX + 300; ++x)
            if (std::uint16_t p = f.At(x, y))
                for (int i = 0; i < 20; ++i)
                    if (p == Packed(colour(i))) return i;
    return std::nullopt;
}

// Writes a 5-6-5 frame as a binary PPM, for a person to look at.
void WritePpm(const std::filesystem::path& path, const HeadlessDriver::Frame& f) {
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
    p.driver.ticks = 100;
    p.driver.keepFrames = true;
    p.Run([](HeadlessDriver& b) {
        if (b.flips == 1) b.PushEvent(Event::Click);
    });
    ASSERT_EQ(p.driver.frames.size(), 1u);
    const auto& f = p.driver.frames[0];
    WritePpm(std::filesystem::path(TEST_OUTPUT_DIR) / "first-frame.ppm", f);
    ASSERT_EQ(f.width, kW);
    ASSERT_EQ(f.height, kH);
    EXPECT_TRUE(f.pixels == Expected(StripColour(0), "Checking"))
        << "the first frame is not black with strip frame 0 in the letters and the three lines";
}

TEST(FramePass, TheStripAdvancesAtTheClocksPaceAndTheRateShowsAfterASecond) {
    Program p;
    p.driver.ticks = 100;
    p.driver.keepFrames = true;
    // 16 ms a frame: a step every third frame (48 ms).
    p.driver.onFlip = [](HeadlessDriver& b, const HeadlessDriver::Frame&) { b.ticks += 16; };
    p.Run([](HeadlessDriver& b) {
        if (b.flips == 130) b.PushEvent(Event::Click);
    });
    ASSERT_EQ(p.driver.frames.size(), 130u);
    std::set<int> seen;
    for (std::size_t k = 0; k < p.driver.frames.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        const std::optional<int> shown = StripFrameShown(p.driver.frames[k]);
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
    EXPECT_TRUE(p.driver.frames[57].pixels == Expected(StripColour(1 + 56 / 3), "Checking"));
    EXPECT_TRUE(p.driver.frames[58].pixels == Expected(StripColour((1 + 57 / 3) % 20), "58"));
}

TEST(FramePass, LosingTheDisplayStopsFlipsAndRegainingRestoresAndReloadsTheStrip) {
    Program p;
    p.log.record = true;
    std::uint64_t flipsAtLoss = 0;
    std::uint64_t flipsAtRegain = 0;
    p.Run([&](HeadlessDriver& b) {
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
    EXPECT_GT(p.driver.flips, flipsAtRegain) << "drawing resumed";
    EXPECT_TRUE(StripFrameShown(p.driver.lastFrame, OtherStripColour).has_value())
        << "the strip replaced during the loss is what shows";
    EXPECT_EQ(std::count(p.log.names.begin(), p.log.names.end(), "RestoreAllSurfaces"), 1);
    EXPECT_EQ(std::count(p.log.names.begin(), p.log.names.end(), "CreateSurfaceFromFile"), 2);
    EXPECT_TRUE(p.DisplayGivenBack());
}

// A Paint dispatched by one of the pass's own DoEvents runs a whole nested pass. Where
// it arrives, the surfaces are rebuilt exactly once and drawing resumes.
TEST(FramePass, APaintDuringAPassRebuildsTheSurfacesOnce) {
    struct Case {
        const char* name;
        // Script from the loss on: `k` counts sweeps since the loss.
        void (*script)(HeadlessDriver& b, int k);
    } cases[] = {
        {"paint while still away, regained inside the nested pass",
         [](HeadlessDriver& b, int k) {
             if (k == 5) b.PushEvent(Event::Paint);
             if (k == 8) b.RegainExclusive();
         }},
        {"regained and painted in one sweep",
         [](HeadlessDriver& b, int k) {
             if (k == 5) {
                 b.RegainExclusive();
                 b.PushEvent(Event::Paint);
             }
         }},
        {"paint in the sweep after the wait ended",
         [](HeadlessDriver& b, int k) {
             // The wait loop sees the regain at sweep 5 and leaves; the pass's next
             // DoEvents is sweep 6.
             if (k == 4) b.RegainExclusive();
             if (k == 5) b.PushEvent(Event::Paint);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.log.record = true;
        std::uint64_t lostAt = 0, flipsAfter = 0;
        p.Run([&](HeadlessDriver& b) {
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
        EXPECT_EQ(std::count(p.log.names.begin(), p.log.names.end(), "RestoreAllSurfaces"), 1);
        EXPECT_EQ(std::count(p.log.names.begin(), p.log.names.end(), "CreateSurfaceFromFile"), 2);
        EXPECT_GT(p.driver.flips, flipsAfter) << "passes draw again after the restore";
        EXPECT_TRUE(StripFrameShown(p.driver.lastFrame).has_value());
    }
}

TEST(FramePass, AStripGoneAtARestoreLeavesTheScreenAsItWasAndAClickStillEnds) {
    Program p;
    std::vector<std::uint16_t> before;
    std::uint64_t flipsAtLoss = 0;
    p.Run([&](HeadlessDriver& b) {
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
    EXPECT_EQ(p.driver.flips, flipsAtLoss);
    EXPECT_TRUE(p.driver.lastFrame.pixels == before);
    EXPECT_TRUE(p.DisplayGivenBack());
    EXPECT_EQ(p.errors, "") << "a failed pass is silent";
}

// A strip the person chose stands in for texture.bmp (gone here) at start and at every
// restore: a file replaced while away shows, one removed leaves the screen as it was.
TEST(FramePass, AChosenStripIsReadAtStartAndAgainAtEveryRestore) {
    struct Case {
        const char* name;
        bool removed;  // else replaced by one of OtherStripColour
    } cases[] = {{"replaced while away", false}, {"removed while away", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        const std::filesystem::path chosen = p.dir / "mine.bmp";
        p.settings.strip = chosen.string();
        Program::WriteFile(chosen, harness::SolidFramesBmp(OtherStripColour));
        std::filesystem::remove(p.TexturePath());
        std::optional<int> shownAtStart;
        std::vector<std::uint16_t> before;
        std::uint64_t flipsAtRegain = 0;
        p.Run([&](HeadlessDriver& b) {
            if (b.pumps == 10) {
                shownAtStart = StripFrameShown(b.lastFrame, OtherStripColour);
                b.LoseExclusive();
                before = b.lastFrame.pixels;
            }
            if (b.pumps == 20) {
                if (c.removed)
                    std::filesystem::remove(chosen);
                else
                    Program::WriteFile(chosen, harness::SolidFramesBmp());
                b.RegainExclusive();
                flipsAtRegain = b.flips;
            }
            if (b.pumps == 100) b.PushEvent(Event::Click);
        });
        EXPECT_EQ(p.status, 0) << p.errors;
        EXPECT_TRUE(shownAtStart.has_value()) << "the chosen strip shows from the start";
        if (c.removed) {
            EXPECT_EQ(p.driver.flips, flipsAtRegain);
            EXPECT_TRUE(p.driver.lastFrame.pixels == before);
        } else {
            EXPECT_GT(p.driver.flips, flipsAtRegain);
            EXPECT_TRUE(StripFrameShown(p.driver.lastFrame).has_value())
                << "the chosen file as it is now is what shows";
        }
        EXPECT_TRUE(p.DisplayGivenBack());
    }
}

TEST(FramePass, AGarbageStripAtARestoreKeepsTheProgramRunning) {
    Program p;
    std::uint64_t flipsAtLoss = 0;
    p.Run([&](HeadlessDriver& b) {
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
    EXPECT_EQ(p.driver.flips, flipsAtLoss);
    EXPECT_TRUE(p.DisplayGivenBack());
}

TEST(FramePass, ABusyBlitterEndsThePassBeforeTheTextAndTheFlip) {
    Program p;
    p.log.record = true;
    std::uint64_t flipsBefore = 0;
    std::size_t callsBefore = 0;
    p.Run([&](HeadlessDriver& b) {
        if (b.pumps == 6) {
            p.log.busyBlits = 1;
            flipsBefore = b.flips;
            callsBefore = p.log.names.size();
        }
        if (b.pumps == 8) {
            EXPECT_EQ(b.flips, flipsBefore) << "the pass with the busy blit did not flip";
            const std::vector<std::string> pass(
                p.log.names.begin() + static_cast<std::ptrdiff_t>(callsBefore), p.log.names.end());
            EXPECT_EQ(std::count(pass.begin(), pass.end(), "DrawText"), 0);
            b.PushEvent(Event::Click);
        }
    });
    EXPECT_EQ(p.status, 0);
}

// Every pass that reaches the rate step counts, nested Paint passes too; a pass that ends
// early does not. With a still clock the count is never reset, so it must equal the flips.
TEST(FramePass, TheRateCountsNestedPassesAndNotPassesThatEndEarly) {
    Program p;
    p.driver.ticks = 500;
    std::uint64_t busyPasses = 0, paints = 0;
    p.Run([&](HeadlessDriver& b) {
        if (b.pumps > 40) {
            EXPECT_EQ(static_cast<std::uint64_t>(p.form->framesCounted), b.flips);
            b.PushEvent(Event::Click);
        } else if (b.pumps % 5 == 0) {
            b.PushEvent(Event::Paint);
            ++paints;
        } else if (b.pumps % 7 == 0) {
            p.log.busyBlits = 1;
            ++busyPasses;
        }
    });
    EXPECT_EQ(p.status, 0);
    EXPECT_GT(paints, 0u);
    EXPECT_GT(busyPasses, 0u);
}

// The first pass at a tick past a second shows "Checking" and then sets the rate to 1,
// which the next pass shows.
TEST(FramePass, AFirstPassLateInTheTickShowsCheckingThenOne) {
    Program p;
    p.driver.ticks = 5000;
    p.driver.keepFrames = true;
    p.Run([](HeadlessDriver& b) {
        if (b.flips == 2) b.PushEvent(Event::Click);
    });
    ASSERT_EQ(p.driver.frames.size(), 2u);
    EXPECT_TRUE(p.driver.frames[0].pixels == Expected(StripColour(0), "Checking"));
    EXPECT_TRUE(p.driver.frames[1].pixels == Expected(StripColour(1), "1"));
}

// Ticks count from boot and may be negative as signed numbers; the strip still steps every
// 48 ms from the very first pass.
TEST(FramePass, TheStripAnimatesFromANegativeTick) {
    Program p;
    p.driver.ticks = static_cast<std::uint32_t>(-100000);
    p.driver.keepFrames = true;
    p.driver.onFlip = [](HeadlessDriver& b, const HeadlessDriver::Frame&) { b.ticks += 16; };
    p.Run([](HeadlessDriver& b) {
        if (b.flips == 61) b.PushEvent(Event::Click);
    });
    ASSERT_EQ(p.driver.frames.size(), 61u);
    std::set<int> seen;
    for (const auto& f : p.driver.frames) seen.insert(StripFrameShown(f).value_or(-1));
    EXPECT_EQ(seen.size(), 20u);
}

// Something failing beneath a call in a pass (here the allocator) ends that pass silently,
// like any other failure; the next pass draws and flips.
TEST(FramePass, AnAllocationFailureInAPassEndsOnlyThatPass) {
    Program p;
    std::uint64_t flipsBefore = 0;
    bool thrown = false;
    p.Run([&](HeadlessDriver& b) {
        if (b.pumps == 4) {
            flipsBefore = b.flips;
            p.log.onCall = [&](std::string_view name) {
                if (name == "DrawText" && !thrown) {
                    thrown = true;
                    throw std::bad_alloc();
                }
            };
        }
        if (b.pumps == 12) b.PushEvent(Event::Click);
    });
    EXPECT_TRUE(thrown);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.errors, "");
    EXPECT_GE(p.driver.flips, flipsBefore + 2) << "the passes after the failed one flip";
}

// Flips wait for the display's blank, so passes run at its refresh: the rate line reads the
// refresh (give or take one, since the rate clock counts passes in a window of at least a
// second), or less when a pass takes longer than a refresh.
TEST(FramePass, PassesRunAtTheRefreshOfTheDisplay) {
    struct Case {
        const char* what;
        int refreshHz;
        std::uint32_t passMs;
        int paintEvery;  // pumps; 0: none
        int expected;
    } cases[] = {
        {"60 Hz", 60, 0, 0, 60},
        {"75 Hz", 75, 0, 0, 75},
        {"30 Hz", 30, 0, 0, 30},
        {"unknown: 60 Hz", 0, 0, 0, 60},
        {"59 Hz, as SDL rounds a 59.9 Hz mode", 59, 0, 0, 59},
        {"a pass of 20 ms at 60 Hz", 60, 20, 0, 50},
        {"a pass of 40 ms at 60 Hz", 60, 40, 0, 25},
        {"nested paints in paced frames", 60, 0, 7, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.driver.vblank = true;
        p.driver.refreshHz = c.refreshHz;
        p.driver.ticks = 100000;
        const std::uint32_t passMs = c.passMs;
        p.driver.onFlip = [passMs](HeadlessDriver& b, const HeadlessDriver::Frame&) {
            b.ticks += passMs;
        };
        std::string rate;
        p.Run([&](HeadlessDriver& b) {
            if (c.paintEvery && b.pumps % c.paintEvery == 0) b.PushEvent(Event::Paint);
            if (b.ticks - 100000 >= 4000) {
                rate = p.form->rateText;
                b.PushEvent(Event::Click);
            }
        });
        ASSERT_EQ(p.status, 0);
        EXPECT_NEAR(std::stoi(rate), c.expected, 1) << rate;
    }
}

// While the display is away each look waits for something to happen instead of spinning;
// a click, the display coming back or a request to end cut the wait short.
TEST(FramePass, WhileAwayEachLookWaitsAndAnEventEndsTheWait) {
    struct Case {
        const char* what;
        std::function<void(HeadlessDriver&)> wake;
        int status;
    } cases[] = {
        {"a click", [](HeadlessDriver& b) { b.PushEvent(Event::Click); }, 0},
        {"the display back", [](HeadlessDriver& b) { b.RegainExclusive(); }, 0},
        {"a request to end", [](HeadlessDriver& b) { b.RequestTermination(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        std::uint64_t waitsAway = 0, waitedAway = 0;
        bool woken = false;
        p.Run([&](HeadlessDriver& b) {
            if (b.pumps == 3) b.LoseExclusive();
            if (b.pumps == 3 + 10) {
                // Ten looks while away, each a whole wait of the bound.
                waitsAway = b.waits;
                waitedAway = b.waitedMs;
                c.wake(b);
                woken = true;
            } else if (woken) {
                if (b.waitedMs != waitedAway) ADD_FAILURE() << "waited after the wake";
                b.PushEvent(Event::Click);
            }
        });
        EXPECT_EQ(p.status, c.status);
        EXPECT_GE(waitsAway, 8u);
        EXPECT_EQ(waitedAway, waitsAway * 100) << "each look waits the whole bound";
    }
}

// A strip that fails to load at a return leaves every pass failing before its flip, until
// the next loss. Those passes still wait, for an event or at least a refresh each, and a
// click ends the program without a wait.
TEST(FramePass, PassesThatEndBeforeTheirFlipStillWait) {
    Program p;
    enum class Stage { Running, Away, Back, Clicked } stage = Stage::Running;
    std::uint64_t flipsBack = 0, pumpsBack = 0, waitedBack = 0, waitedClick = 0;
    constexpr std::uint64_t kSweeps = 200;
    p.Run([&](HeadlessDriver& b) {
        switch (stage) {
            case Stage::Running:
                if (b.flips < 5) return;
                p.WriteTexture({'B', 'M'});
                b.LoseExclusive();
                stage = Stage::Away;
                return;
            case Stage::Away:
                b.RegainExclusive();
                stage = Stage::Back;
                flipsBack = b.flips;
                pumpsBack = b.pumps;
                waitedBack = b.waitedMs;
                return;
            case Stage::Back:
                if (b.pumps - pumpsBack < kSweeps) return;
                waitedClick = b.waitedMs;
                b.PushEvent(Event::Click);
                stage = Stage::Clicked;
                return;
            case Stage::Clicked:
                return;
        }
    });
    EXPECT_EQ(p.status, 0);
    ASSERT_EQ(stage, Stage::Clicked);
    EXPECT_EQ(p.driver.flips, flipsBack) << "the reload was meant to fail";
    EXPECT_GE(waitedClick - waitedBack, kSweeps * 16) << "ms waited over " << kSweeps << " sweeps";
    EXPECT_EQ(p.driver.waitedMs, waitedClick) << "waited after the click";
}

// What a flip reports as changed is exactly what differs from the frame before: copying
// only that onto the frame before gives the new frame, and a frame whose strip or rate
// changes reports little of the screen. The first frame, and the first after the surfaces
// were restored, are whole.
TEST(FramePass, AFlipReportsWhatChanged) {
    Program p;
    p.driver.ticks = 100;
    std::vector<std::uint16_t> shown(kW * kH, 0);
    std::uint64_t checked = 0, changedPixels = 0, partial = 0;
    std::vector<std::uint64_t> whole;
    p.driver.onFlip = [&](HeadlessDriver& b, const HeadlessDriver::Frame& f) {
        b.ticks += 16;
        ++checked;
        if (!b.lastPartial) {
            whole.push_back(b.flips);
            shown = f.pixels;
            return;
        }
        ++partial;
        for (const platform::Rect& r : b.lastChanged) {
            changedPixels += static_cast<std::uint64_t>(r.right - r.left) * (r.bottom - r.top);
            for (int y = r.top; y < r.bottom; ++y)
                std::copy(f.pixels.begin() + y * kW + r.left, f.pixels.begin() + y * kW + r.right,
                          shown.begin() + y * kW + r.left);
        }
        EXPECT_TRUE(shown == f.pixels) << "frame " << b.flips;
    };
    std::uint64_t lostAt = 0;
    p.Run([&](HeadlessDriver& b) {
        if (b.flips == 60 && lostAt == 0) {
            b.LoseExclusive();
            lostAt = b.pumps;
        }
        if (lostAt != 0 && b.pumps == lostAt + 3) b.RegainExclusive();
        if (b.flips == 130) b.PushEvent(Event::Click);
    });
    EXPECT_EQ(checked, 130u);
    EXPECT_EQ(whole, (std::vector<std::uint64_t>{1, 61}));
    // The banner and the rate line, not the screen: well under a tenth of it a frame.
    EXPECT_LT(changedPixels / partial, static_cast<std::uint64_t>(kW * kH / 10));
}

TEST(FramePass, WorksOnA555Display) {
    Program p(platform::kRgb555);
    p.driver.ticks = 100;
    p.Run([](HeadlessDriver& b) {
        if (b.flips == 1) b.PushEvent(Event::Click);
    });
    ASSERT_EQ(p.driver.flips, 1u);
    // Some glyph pixel shows strip frame 0 in 5-5-5, white text is 0x7FFF.
    bool strip = false, white = false;
    for (std::uint16_t px : p.driver.lastFrame.pixels) {
        strip |= px == Packed(StripColour(0), platform::kRgb555);
        white |= px == 0x7FFF;
    }
    EXPECT_TRUE(strip);
    EXPECT_TRUE(white);
}

}  // namespace
