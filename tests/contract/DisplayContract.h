// The display contract (platform/Display.h) as one typed suite that every display driver
// passes: the preconditions and their one text each, Active and LossCount across a loss and
// a regain, the kept frame shown whole after an expose and once back, the frame's place on
// a screen of another size, and a present that does not wait while one is pending.
//
// A driver takes part with a fixture type D and one line,
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, DisplayContract, D);
// where D offers:
//   static std::string Unavailable();  why the driver cannot run here ("" when it can)
//   static bool Screens(int width, int height);  whether Start can give a screen of that size
//   void Start(int screenWidth, int screenHeight);  a screen (server, virtual) of that size
//   Driver& Display();  the driver itself, by its own type;  platform::Events& Events();
//   void Lose(); void Regain();  the window system takes the window away and gives it back
//   void Uncover();  the window's picture is lost (covered, then uncovered)
//   std::optional<contract::Screen> Grab();  what the screen shows
//   void Wait(int ms);  lets the display's clock run on
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Display.h"
#include "platform/DriverError.h"
#include "platform/Events.h"

namespace contract {

// A screen's pixels as 0xRRGGBB, rows top-down.
struct Screen {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// 16-bit pixels in `f`, widened to 0xRRGGBB by repeating each channel's top bits.
std::uint32_t Rgb(std::uint16_t pixel, const platform::PixelFormat& f);

// A mode-sized frame in the display's format: a left column, a right column, a top and a
// bottom row of their own colours around an inside made of `seed`'s colour, so its place and
// its changes both show on any screen.
struct TestFrame {
    static constexpr int kWidth = 640, kHeight = 480;
    platform::PixelFormat format;
    std::vector<std::uint16_t> pixels;
    TestFrame(const platform::PixelFormat& f, int seed);
    // The rectangle `r` takes `seed`'s colour.
    void Paint(const platform::Rect& r, int seed);
    platform::FrameView View() const { return {pixels.data(), kWidth, kWidth, kHeight}; }
    std::uint32_t At(int x, int y) const { return Rgb(pixels[y * kWidth + x], format); }
};

// Where the screen differs from `frame` shown unscaled, as "x,y: got, want"; empty if nowhere.
std::string Differences(const Screen& screen, const TestFrame& frame);

}  // namespace contract

namespace contract {

// Whether a driver's type leaves the contract's checked calls as Display has them: one that
// declared a CreateWindow of its own, say, would skip the shared checks for any caller that
// holds it by that type.
template <class Driver>
constexpr bool KeepsTheChecks() {
    using platform::Display;
    using platform::FrameView;
    using platform::PresentOptions;
    using platform::WindowDesc;
    return std::is_same_v<decltype(&Driver::CreateWindow), void (Display::*)(const WindowDesc&)> &&
           std::is_same_v<decltype(&Driver::ShowWindow), void (Display::*)()> &&
           std::is_same_v<decltype(&Driver::SetExclusive), void (Display::*)(bool)> &&
           std::is_same_v<decltype(&Driver::SetDisplayMode), void (Display::*)(int, int, int)> &&
           std::is_same_v<decltype(&Driver::RestoreDisplayMode), void (Display::*)()> &&
           std::is_same_v<decltype(&Driver::Present),
                          void (Display::*)(const FrameView&, const PresentOptions&)>;
}

}  // namespace contract

template <class D>
class DisplayContract : public ::testing::Test {
    using Driver = std::remove_reference_t<decltype(std::declval<D&>().Display())>;
    static_assert(std::is_base_of_v<platform::Display, Driver>, "Display() gives the driver");
    static_assert(contract::KeepsTheChecks<Driver>(),
                  "the driver declares a checked call of its own, which skips the checks");

  protected:
    void SetUp() override {
        if (const std::string why = D::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    }

    void Start(int screenWidth = contract::TestFrame::kWidth,
               int screenHeight = contract::TestFrame::kHeight) {
        driver_.Start(screenWidth, screenHeight);
    }
    platform::Display& Display() { return driver_.Display(); }

    // What the program does at start: a hidden window, exclusive use at 640x480x16, shown.
    void ShowExclusive() {
        platform::WindowDesc desc;
        desc.caption = "Tarnavel under test";
        desc.left = 100;
        desc.top = 50;
        desc.width = 320;
        desc.height = 240;
        desc.borderless = true;
        Display().CreateWindow(desc);
        Display().SetExclusive(true);
        Display().SetDisplayMode(contract::TestFrame::kWidth, contract::TestFrame::kHeight, 16);
        Display().ShowWindow();
        ASSERT_TRUE(Settle([&] { return Display().Active(); })) << "never active";
    }
    void Present(const contract::TestFrame& f, std::vector<platform::Rect> changed = {},
                 bool partial = false, bool wait = false) {
        changed_ = std::move(changed);
        Display().Present(f.View(),
                          {.waitForRefresh = wait, .partial = partial, .changed = changed_});
    }
    // Polls events until `done` holds, for at most a few seconds of the window system's time.
    bool Settle(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            for (platform::Event e; driver_.Events().Poll(e);) {
            }
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            driver_.Wait(5);
        }
    }
    // Lets news still on its way arrive.
    void Drain() {
        for (int i = 0; i < 20; ++i) {
            for (platform::Event e; driver_.Events().Poll(e);) {
            }
            driver_.Wait(10);
        }
    }
    std::string ScreenDiffers(const contract::TestFrame& f) {
        const std::optional<contract::Screen> s = driver_.Grab();
        if (!s) return "the screen cannot be read";
        return contract::Differences(*s, f);
    }

    D driver_;
    std::vector<platform::Rect> changed_;
};

TYPED_TEST_SUITE_P(DisplayContract);

TYPED_TEST_P(DisplayContract, EachPreconditionIsRefusedWithItsOneText) {
    const std::vector<std::uint16_t> pixels(640 * 480);
    const std::uint16_t* p = pixels.data();
    using platform::Display;
    struct Case {
        const char* name;
        bool shownExclusive;  // else a driver without a window
        std::function<void(Display&)> call;
        const char* text;
    };
    const Case cases[] = {
        {"a second window", true, [](Display& d) { d.CreateWindow({}); },
         "CreateWindow: the window has been created already"},
        {"no pixels", true,
         [](Display& d) {
             d.Present({nullptr, 640, 640, 480}, {});
         },
         "Present: no pixels were given"},
        {"a pitch short of the width", true,
         [p](Display& d) {
             d.Present({p, 639, 640, 480}, {});
         },
         "Present: a pitch of 639 pixels does not fit a width of 640"},
        {"a frame that is not the mode's size", true,
         [p](Display& d) {
             d.Present({p, 640, 320, 240}, {});
         },
         "Present: a 320x240 frame on a 640x480 display mode"},
        {"a frame one row short", true,
         [p](Display& d) {
             d.Present({p, 640, 640, 479}, {});
         },
         "Present: a 640x479 frame on a 640x480 display mode"},
        {"a frame of no size", true,
         [p](Display& d) {
             d.Present({p, 640, 640, 0}, {});
         },
         "Present: a 640x0 frame cannot be shown"},
        {"a 32-bit mode", true, [](Display& d) { d.SetDisplayMode(640, 480, 32); },
         "SetDisplayMode: only 16-bit modes can be had, not 32-bit"},
        {"a mode of no size", true, [](Display& d) { d.SetDisplayMode(0, 480, 16); },
         "SetDisplayMode: there is no 0x480 mode"},
        {"a mode taller than any display", true,
         [](Display& d) { d.SetDisplayMode(640, platform::kMaxDisplaySide + 1, 16); },
         "SetDisplayMode: there is no 640x16385 mode"},
        {"showing before the window is made", false, [](Display& d) { d.ShowWindow(); },
         "ShowWindow: the window has not been created"},
        {"presenting before the window is made", false,
         [p](Display& d) {
             d.Present({p, 640, 640, 480}, {});
         },
         "Present: the window has not been created"},
        {"exclusive use before the window is made", false, [](Display& d) { d.SetExclusive(true); },
         "SetExclusive: the window has not been created"},
        {"a window of no size", false,
         [](Display& d) {
             platform::WindowDesc desc;
             desc.height = 480;
             d.CreateWindow(desc);
         },
         "CreateWindow: a 0x480 window cannot be made"},
        {"a window wider than any display", false,
         [](Display& d) {
             platform::WindowDesc desc;
             desc.width = platform::kMaxDisplaySide + 1;
             desc.height = 480;
             d.CreateWindow(desc);
         },
         "CreateWindow: a 16385x480 window cannot be made"},
        {"an icon short of pixels", false,
         [](Display& d) {
             platform::WindowDesc desc;
             desc.width = 320;
             desc.height = 240;
             desc.icon.push_back({32, 32, std::vector<std::uint32_t>(32 * 31)});
             d.CreateWindow(desc);
         },
         "CreateWindow: the 32x32 icon image holds 992 pixels, not 1024"},
        {"an icon of no size", false,
         [](Display& d) {
             platform::WindowDesc desc;
             desc.width = 320;
             desc.height = 240;
             desc.icon.push_back({0, 16, {}});
             d.CreateWindow(desc);
         },
         "CreateWindow: a 0x16 icon image cannot be used"},
        {"a mode without exclusive use", false,
         [](Display& d) {
             platform::WindowDesc desc;
             desc.width = 320;
             desc.height = 240;
             d.CreateWindow(desc);
             d.SetDisplayMode(640, 480, 16);
         },
         "SetDisplayMode: needs exclusive use of the display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(this->Start());
        if (c.shownExclusive) {
            ASSERT_NO_FATAL_FAILURE(this->ShowExclusive());
        }
        try {
            c.call(this->Display());
            ADD_FAILURE() << "accepted";
        } catch (const platform::DriverError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // A refused call leaves a working driver behind.
        if (c.shownExclusive) {
            const contract::TestFrame frame(this->Display().Format(), 1);
            ASSERT_NO_THROW(this->Present(frame));
            ASSERT_TRUE(this->Settle([&] { return this->ScreenDiffers(frame).empty(); }))
                << this->ScreenDiffers(frame);
        }
    }
}

TYPED_TEST_P(DisplayContract, ActiveAndLossCountFollowALossAndARegain) {
    ASSERT_NO_FATAL_FAILURE(this->Start());
    ASSERT_NO_FATAL_FAILURE(this->ShowExclusive());
    const std::uint32_t before = this->Display().LossCount();
    for (std::uint32_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        this->driver_.Lose();
        ASSERT_TRUE(this->Settle([&] { return !this->Display().Active(); })) << "still active";
        this->Drain();  // late news of the same loss must not count twice
        EXPECT_FALSE(this->Display().Active());
        EXPECT_EQ(this->Display().LossCount(), before + round);
        this->driver_.Regain();
        ASSERT_TRUE(this->Settle([&] { return this->Display().Active(); })) << "not back";
        this->Drain();
        EXPECT_TRUE(this->Display().Active());
        EXPECT_EQ(this->Display().LossCount(), before + round);
    }
}

TYPED_TEST_P(DisplayContract, TheKeptFrameGoesUpWholeAfterAnExpose) {
    ASSERT_NO_FATAL_FAILURE(this->Start());
    ASSERT_NO_FATAL_FAILURE(this->ShowExclusive());
    contract::TestFrame frame(this->Display().Format(), 3);
    ASSERT_NO_THROW(this->Present(frame));
    const platform::Rect strip{0, 200, 640, 260};
    frame.Paint(strip, 7);
    ASSERT_NO_THROW(this->Present(frame, {strip}, true));
    ASSERT_TRUE(this->Settle([&] { return this->ScreenDiffers(frame).empty(); }))
        << this->ScreenDiffers(frame);
    this->driver_.Uncover();
    // No present comes: the driver puts the kept frame up again by itself.
    EXPECT_TRUE(this->Settle([&] { return this->ScreenDiffers(frame).empty(); }))
        << this->ScreenDiffers(frame);
}

TYPED_TEST_P(DisplayContract, AFrameKeptWhileAwayGoesUpWholeOnceBack) {
    ASSERT_NO_FATAL_FAILURE(this->Start());
    ASSERT_NO_FATAL_FAILURE(this->ShowExclusive());
    contract::TestFrame frame(this->Display().Format(), 2);
    ASSERT_NO_THROW(this->Present(frame));
    this->driver_.Lose();
    ASSERT_TRUE(this->Settle([&] { return !this->Display().Active(); }));
    const platform::Rect box{100, 100, 300, 200};
    frame.Paint(box, 11);
    ASSERT_NO_THROW(this->Present(frame, {box}, true));
    this->driver_.Regain();
    ASSERT_TRUE(this->Settle([&] { return this->Display().Active(); }));
    EXPECT_TRUE(this->Settle([&] { return this->ScreenDiffers(frame).empty(); }))
        << this->ScreenDiffers(frame);
    // Back, a present of nothing changed leaves the whole frame up.
    ASSERT_NO_THROW(this->Present(frame, {}, true));
    EXPECT_EQ(this->ScreenDiffers(frame), "");
}

TYPED_TEST_P(DisplayContract, OnALargerScreenTheFrameKeepsItsAspectBetweenBlackBars) {
    // 640x480 on 1280x1024: twice the size, 32 rows of bar above and below.
    constexpr int kTop = 32, kBottom = 992;
    if (!TypeParam::Screens(1280, 1024)) GTEST_SKIP() << "no 1280x1024 screen to scale onto";
    ASSERT_NO_FATAL_FAILURE(this->Start(1280, 1024));
    ASSERT_NO_FATAL_FAILURE(this->ShowExclusive());
    const contract::TestFrame frame(this->Display().Format(), 4);
    ASSERT_NO_THROW(this->Present(frame));
    std::optional<contract::Screen> s;
    ASSERT_TRUE(this->Settle([&] { return (s = this->driver_.Grab()) && s->rgb.size() > 0; }));
    ASSERT_EQ(s->width, 1280);
    ASSERT_EQ(s->height, 1024);
    const struct {
        const char* where;
        int x, y;            // on the screen
        int frameX, frameY;  // the frame pixel it shows; -1: black
    } points[] = {
        {"bar above", 640, kTop - 1, -1, -1},    {"top left", 0, kTop, 0, 0},
        {"top right", 1279, kTop, 639, 0},       {"left edge", 0, 512, 0, 240},
        {"right edge", 1279, 512, 639, 240},     {"inside", 641, 513, 320, 240},
        {"bottom left", 0, kBottom - 1, 0, 479}, {"bottom right", 1279, kBottom - 1, 639, 479},
        {"bar below", 640, kBottom, -1, -1},
    };
    const auto alike = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                         static_cast<int>((b >> shift) & 0xFF)) > 8)
                return false;
        return true;
    };
    for (const auto& p : points) {
        const std::uint32_t want = p.frameX < 0 ? 0 : frame.At(p.frameX, p.frameY);
        EXPECT_TRUE(alike(s->At(p.x, p.y), want))
            << p.where << " at " << p.x << "," << p.y << ": got " << std::hex << s->At(p.x, p.y)
            << ", want " << want;
    }
}

TYPED_TEST_P(DisplayContract, APresentThatDoesNotWaitIsTakenWhileOneIsPending) {
    ASSERT_NO_FATAL_FAILURE(this->Start());
    ASSERT_NO_FATAL_FAILURE(this->ShowExclusive());
    const contract::TestFrame first(this->Display().Format(), 5),
        second(this->Display().Format(), 6);
    ASSERT_NO_THROW(this->Present(first, {}, false, true));
    ASSERT_TRUE(this->Display().PresentPending()) << "a frame just presented has not been shown";
    // Not waiting, the present goes through at once and the next blank shows it.
    ASSERT_NO_THROW(this->Present(second));
    EXPECT_TRUE(this->Settle([&] { return !this->Display().PresentPending(); }))
        << "the frame is never shown";
    EXPECT_TRUE(this->Settle([&] { return this->ScreenDiffers(second).empty(); }))
        << this->ScreenDiffers(second);
}

REGISTER_TYPED_TEST_SUITE_P(DisplayContract, EachPreconditionIsRefusedWithItsOneText,
                            ActiveAndLossCountFollowALossAndARegain,
                            TheKeptFrameGoesUpWholeAfterAnExpose,
                            AFrameKeptWhileAwayGoesUpWholeOnceBack,
                            OnALargerScreenTheFrameKeepsItsAspectBetweenBlackBars,
                            APresentThatDoesNotWaitIsTakenWhileOneIsPending);
