// The Windows display's decisions that need no window: which mode switches it asks for, and
// where the frame and the black bars go on a screen of another size.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/win32/Geometry.h"

namespace {

using platform::win32::Box;
using platform::win32::ModeKind;

TEST(Win32Geometry, ModeFallsBackToTheDesktopDepthThenToScaling) {
    struct Case {
        const char* name;
        int desktopBits;
        std::vector<int> accepted;  // depths Windows takes
        ModeKind kind;
        std::vector<int> asked;
    } cases[] = {
        {"16-bit taken", 32, {16, 32}, ModeKind::Exact, {16}},
        {"16-bit refused", 32, {32}, ModeKind::DesktopDepth, {16, 32}},
        {"both refused", 32, {}, ModeKind::Scaled, {16, 32}},
        {"desktop already 16-bit, refused", 16, {}, ModeKind::Scaled, {16}},
        {"desktop depth unknown", 0, {}, ModeKind::Scaled, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked;
        const ModeKind kind = platform::win32::ChooseMode(16, c.desktopBits, [&](int bits) {
            asked.push_back(bits);
            for (int a : c.accepted)
                if (a == bits) return true;
            return false;
        });
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(Win32Geometry, TheDesktopGetsItsSavedModeBackNotTheOneFoundAtStart) {
    using platform::win32::ScreenMode;
    const ScreenMode full{1920, 1080, 32, 60}, wide{1024, 768, 16, 60}, ours{640, 480, 16, 60},
        other{1280, 1024, 32, 75};
    struct Case {
        const char* name;
        ScreenMode saved, now;
        std::optional<ScreenMode> noted;
        ScreenMode back;
    } cases[] = {
        {"a plain start", full, full, std::nullopt, full},
        {"left at 640x480 by another program", full, ours, std::nullopt, full},
        {"left at 640x480 by a killed run", full, ours, full, full},
        {"left so, and the saved mode followed the screen", ours, ours, wide, wide},
        {"a note, but the screen was set another way since", other, other, full, other},
        {"a note of the program's own mode", ours, ours, ours, ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::win32::DesktopMode(c.saved, c.now, c.noted, 640, 480), c.back);
    }
}

TEST(Win32Geometry, FrameFitsCentredWithItsAspect) {
    struct Case {
        const char* name;
        int screenWidth, screenHeight;
        Box frame;
        int bars;
    } cases[] = {
        {"same size", 640, 480, {0, 0, 640, 480}, 0},
        {"double", 1280, 960, {0, 0, 1280, 960}, 0},
        {"wide screen: bars left and right", 1920, 1080, {240, 0, 1440, 1080}, 2},
        {"tall screen: bars above and below", 1024, 1280, {0, 256, 1024, 768}, 2},
        {"odd leftover goes right", 1025, 480, {192, 0, 640, 480}, 2},
        {"no screen", 0, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Box fit = platform::win32::FitFrame(640, 480, c.screenWidth, c.screenHeight);
        EXPECT_EQ(fit, c.frame);
        if (c.bars < 0) continue;
        std::array<Box, 4> bars;
        const int n = platform::win32::Bars(fit, c.screenWidth, c.screenHeight, bars);
        ASSERT_EQ(n, c.bars);
        // Frame and bars cover the screen once: their areas add up and none overlaps the frame.
        long long area = static_cast<long long>(fit.width) * fit.height;
        for (int i = 0; i < n; ++i) {
            const Box& b = bars[static_cast<std::size_t>(i)];
            area += static_cast<long long>(b.width) * b.height;
            const bool apart = b.left + b.width <= fit.left || fit.left + fit.width <= b.left ||
                               b.top + b.height <= fit.top || fit.top + fit.height <= b.top;
            EXPECT_TRUE(apart) << "bar " << i << " overlaps the frame";
            EXPECT_GE(b.left, 0);
            EXPECT_GE(b.top, 0);
            EXPECT_LE(b.left + b.width, c.screenWidth);
            EXPECT_LE(b.top + b.height, c.screenHeight);
        }
        EXPECT_EQ(area, static_cast<long long>(c.screenWidth) * c.screenHeight);
    }
}

}  // namespace
