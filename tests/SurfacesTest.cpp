// The banner surfaces, built by the running program and looked at directly: the
// overlay's key in each pixel format, the strip read anew from disk, and what a failing
// step leaves behind.
#include <gtest/gtest.h>

#include "ProgramHarness.h"
#include "TestFonts.h"
#include "display/Text.h"
#include "platform/PixelFormat.h"

using namespace dx7;
using harness::Program;
using platform::Event;
using platform::HeadlessDriver;

namespace {

// Runs `check` once, inside the running program, after start-up; then ends it.
void WhileRunning(Program& p, const std::function<void(Form1&)>& check) {
    p.Run([&](HeadlessDriver& b) {
        if (b.pumps != 1) return;
        check(*p.form);
        b.PushEvent(Event::Click);
    });
}

DirectDrawSurface7 Plain(DirectDraw7& dd, int w, int h) {
    DDSURFACEDESC2 d;
    d.lFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN;
    d.lWidth = w;
    d.lHeight = h;
    return dd.CreateSurface(d);
}

class OverlayTest : public ::testing::TestWithParam<platform::PixelFormat> {};

// The key is the sum of the masks: white in the overlay's own format. Through it exactly
// the glyph pixels let what lies beneath show; every black pixel covers it.
TEST_P(OverlayTest, IsBlackWithWhiteGlyphsAndKeyedOnWhite) {
    const platform::PixelFormat f = GetParam();
    const std::uint16_t white = static_cast<std::uint16_t>(f.redMask + f.greenMask + f.blueMask);
    EXPECT_EQ(white, f == platform::kRgb565 ? 0xFFFF : 0x7FFF);
    Program p(f);
    WhileRunning(p, [&](Form1& form) {
        const PixelView overlay = form.overlaySurface.Pixels();
        ASSERT_EQ(overlay.width, 300);
        ASSERT_EQ(overlay.height, 30);
        int glyphPixels = 0, rightmost = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 300; ++x) {
                const std::uint16_t px = overlay.At(x, y);
                ASSERT_TRUE(px == 0 || px == white) << "pixel " << x << "," << y << " is " << px;
                if (px == white) {
                    ++glyphPixels;
                    rightmost = std::max(rightmost, x);
                }
            }
        EXPECT_GT(glyphPixels, 500);
        EXPECT_LT(rightmost, 299) << "the banner text must fit inside the overlay";

        DirectDrawSurface7 under = Plain(form.directDraw, 300, 30);
        RECT whole;
        under.BltColorFill(whole, 0x1234);
        whole.Right = 300;
        whole.Bottom = 30;
        under.BltFast(0, 0, form.overlaySurface, whole, DDBLTFAST_SRCCOLORKEY);
        const PixelView after = under.Pixels();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(after.At(x, y), overlay.At(x, y) == white ? 0x1234 : 0)
                    << "at " << x << "," << y;
    });
}

INSTANTIATE_TEST_SUITE_P(Formats, OverlayTest,
                         ::testing::Values(platform::kRgb565, platform::kRgb555),
                         [](const auto& info) {
                             return info.param == platform::kRgb565 ? "RGB565" : "RGB555";
                         });

TEST(Banner, TheSiteAddressFitsFromFivePixelsIn) {
    const int width =
        text::Font::Open(harness::TestFonts(), "Verdana", 22)->MeasureWidth(Form1::siteAddress);
    EXPECT_LE(5 + width, 300) << Form1::siteAddress << " is " << width << " pixels wide";
}

TEST(Banner, TheStripIsReadAnewFromDiskOnEveryCall) {
    Program p;
    WhileRunning(p, [&](Form1& form) {
        const std::uint16_t before = form.stripSurface.Pixels().At(0, 0);
        p.WriteTexture(harness::SolidFramesBmp([](int) { return 0x102030u; }));
        form.InitSurfaces();
        const std::uint16_t after = form.stripSurface.Pixels().At(0, 0);
        EXPECT_NE(before, after);
        EXPECT_EQ(after, platform::Pack(0x102030u, platform::kRgb565));
    });
}

// A surface released at the start stays empty when a later step fails, and the failure
// reaches the caller.
TEST(Banner, AFailingStepLeavesTheReleasedSurfacesEmpty) {
    struct Case {
        const char* call;
        bool stripAfter;
    } cases[] = {
        {"CreateSurfaceFromFile", false},
        {"CreateSurface", true},
        {"DrawText", true},
        {"SetColorKey", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Program p;
        WhileRunning(p, [&](Form1& form) {
            ASSERT_TRUE(form.overlaySurface);
            p.log.FailAt(c.call, DDERR_GENERIC);
            EXPECT_THROW(form.InitSurfaces(), platform::Error);
            EXPECT_EQ(static_cast<bool>(form.stripSurface), c.stripAfter);
            if (std::string(c.call) == "CreateSurfaceFromFile" ||
                std::string(c.call) == "CreateSurface") {
                EXPECT_FALSE(form.overlaySurface);
            }
        });
    }
}

TEST(Banner, ADisplayFormatThatIsNotRgbIsAClearError) {
    // Masks that overlap: their sum is not white, so no right key would exist.
    Program p(platform::PixelFormat{0xFF00, 0x0FF0, 0x000F});
    EXPECT_EQ(p.Run(), 1);
    EXPECT_NE(p.errors.find("pixel format is not 16-bit RGB"), std::string::npos) << p.errors;
    EXPECT_EQ(p.driver.flips, 0u);
    EXPECT_TRUE(p.DisplayGivenBack());
}

}  // namespace
