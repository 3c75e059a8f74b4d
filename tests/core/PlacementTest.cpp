// Where a frame lands on a target of another size, and the bars around it.
#include <gtest/gtest.h>

#include <array>

#include "platform/Placement.h"

namespace {

using platform::Rect;

// Table-driven checks of how a frame is fitted into a target and how the space left over is split
// into bars. The first table holds PlaceFrame to exact rectangles, with the default Rect for a
// size of zero or below. The second gives Bars hand-written placements instead of PlaceFrame's
// results, so it can also ask for bars on all four sides or on one side alone.
TEST(Placement, LargestOfTheFramesAspectCentred) {
    const struct {
        const char* name;
        int frameW, frameH, targetW, targetH;
        // Right and bottom are one past the last pixel. Fractions drop: 640 x 480 in 320 x 200
        // would be 266.67 wide, so 266, leaving 27 columns each side.
        Rect want;
    } cases[] = {
        {"the same size", 640, 480, 640, 480, {0, 0, 640, 480}},
        {"twice the size", 640, 480, 1280, 960, {0, 0, 1280, 960}},
        {"wide screen: bars left and right", 640, 480, 1920, 1080, {240, 0, 1680, 1080}},
        {"tall screen: bars above and below", 640, 480, 1024, 1280, {0, 256, 1024, 1024}},
        {"5:4", 640, 480, 1280, 1024, {0, 32, 1280, 992}},
        {"rounding down on an odd leftover", 4, 3, 11, 6, {1, 0, 9, 6}},
        {"the odd leftover pixel goes right", 640, 480, 1025, 480, {192, 0, 832, 480}},
        {"shrinking", 640, 480, 320, 200, {27, 0, 293, 200}},
        {"square", 640, 480, 600, 600, {0, 75, 600, 525}},
        {"no frame", 0, 480, 640, 480, {}},
        {"no target", 640, 480, 640, -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::PlaceFrame(c.frameW, c.frameH, c.targetW, c.targetH), c.want) << c.name;
}

TEST(Placement, BarsCoverTheRestOfTheTargetExactlyOnce) {
    const struct {
        const char* name;
        Rect placed;
        int targetW, targetH;
        int bars;
    } cases[] = {
        {"no bars", {0, 0, 8, 6}, 8, 6, 0},         {"left and right", {2, 0, 6, 6}, 8, 6, 2},
        {"above and below", {0, 1, 8, 5}, 8, 6, 2}, {"all round", {1, 1, 7, 5}, 8, 6, 4},
        {"one side only", {0, 0, 7, 6}, 8, 6, 1},
    };
    for (const auto& c : cases) {
        std::array<Rect, 4> bars;
        // The count says how many entries of the array are in use; the loops below read no others.
        const int n = platform::Bars(c.placed, c.targetW, c.targetH, bars);
        EXPECT_EQ(n, c.bars) << c.name;
        // Each target pixel is in exactly one of the frame and the bars.
        for (int y = 0; y < c.targetH; ++y)
            for (int x = 0; x < c.targetW; ++x) {
                const auto in = [&](const Rect& r) {
                    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                };
                // A sum of 0 is a gap and 2 an overlap, for instance a corner claimed by two bars.
                int covered = in(c.placed) ? 1 : 0;
                for (int i = 0; i < n; ++i) covered += in(bars[static_cast<std::size_t>(i)]);
                EXPECT_EQ(covered, 1) << c.name << " at " << x << "," << y;
            }
    }
}

}  // namespace
