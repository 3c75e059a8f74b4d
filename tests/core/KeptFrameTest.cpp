// The kept frame: what is copied of each frame, and when the screen needs it whole again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/KeptFrame.h"

namespace {

using platform::FrameView;
using platform::KeptFrame;
using platform::Rect;

// Checks KeptFrame as a copy of the last frame, held in its own memory or the caller's, and as the
// flag that says the screen needs a whole redraw. Keep copies only the changed rectangles once a
// frame of the same size is held; before that it copies everything. The flag is separate from the
// pixels: WholeNext reads it, TakeWhole reads and clears it. The pitch is wider than the frame, so
// code that confuses the two picks up wrong pixels.
constexpr int kW = 6, kH = 4, kPitch = 9;

// A frame with a padded pitch, every pixel `value` plus its index.
struct Frame {
    // The three padding pixels at the end of each row stay zero.
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(kPitch * kH);
    explicit Frame(int value) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                pixels[static_cast<std::size_t>(y * kPitch + x)] =
                    static_cast<std::uint16_t>(value + y * kW + x);
    }
    // The view borrows the vector, so it is good only while the Frame lives.
    FrameView View() const { return {pixels.data(), kPitch, kW, kH}; }
};

// Steps by the kept frame's own pitch, which need not be that of the source.
std::uint16_t At(const KeptFrame& k, int x, int y) {
    return k.View().pixels[y * k.View().pitch + x];
}

TEST(KeptFrame, CopiesOnlyTheChangedRectanglesOfTheSameSize) {
    const Frame first(100), second(500);
    const struct {
        const char* name;
        std::vector<Rect> changed;
        bool all;
        Rect fromSecond;  // what must come from the second frame
    } cases[] = {
        {"whole", {}, true, {0, 0, kW, kH}},
        {"nothing changed", {}, false, {}},
        {"one rectangle", {{1, 1, 3, 2}}, false, {1, 1, 3, 2}},
        {"clipped to the frame", {{4, 2, 40, 40}}, false, {4, 2, kW, kH}},
        {"outside the frame", {{-9, -9, -1, -1}}, false, {}},
    };
    for (const auto& c : cases) {
        KeptFrame k;
        // The first frame fills the copy, so a pixel later shows by its value which frame it came
        // from: 100 to 123 from the first, 500 to 523 from the second.
        k.Keep(first.View(), {}, true);
        k.Keep(second.View(), c.changed, c.all);
        ASSERT_TRUE(k.Holds());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Rect& s = c.fromSecond;
                // Right and bottom are exclusive, so {1, 1, 3, 2} covers just the pixels (1,1) and
                // (2,1).
                const bool changed = x >= s.left && x < s.right && y >= s.top && y < s.bottom;
                EXPECT_EQ(At(k, x, y), (changed ? 500 : 100) + y * kW + x)
                    << c.name << " at " << x << "," << y;
            }
    }
}

TEST(KeptFrame, AFirstFrameOrANewSizeIsKeptWhole) {
    const Frame frame(7);
    KeptFrame k;
    k.Reserve(kW, kH);
    EXPECT_FALSE(k.Holds());
    k.Keep(frame.View(), std::vector<Rect>{{0, 0, 1, 1}}, false);  // partial, but the first
    // The last pixel, far outside the one-pixel rectangle, has index 23 and so must read 30.
    EXPECT_EQ(At(k, kW - 1, kH - 1), 7 + kH * kW - 1);
    k.Reserve(kW - 1, kH);  // a new mode: nothing kept of that size yet
    EXPECT_FALSE(k.Holds());
    EXPECT_EQ(k.Width(), kW - 1);
}

TEST(KeptFrame, KeepsIntoTheCallersMemoryAtItsPitch) {
    constexpr int kTheirPitch = kW + 3;
    std::vector<std::uint16_t> bitmap(kTheirPitch * kH, 0xFFFF);
    KeptFrame k;
    // Handing over memory holds no frame yet, so the next Keep must fill it and the next draw must
    // be whole.
    k.Use(bitmap.data(), kTheirPitch, kW, kH);
    EXPECT_FALSE(k.Holds());
    EXPECT_TRUE(k.WholeNext());
    // The temporary Frame dies at the end of this statement, so the pixels must have been copied
    // by then.
    k.Keep(Frame(40).View(), std::vector<Rect>{{0, 0, 1, 1}}, false);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) EXPECT_EQ(bitmap[y * kTheirPitch + x], 40 + y * kW + x);
        EXPECT_EQ(bitmap[y * kTheirPitch + kW], 0xFFFF) << "the padding is not the frame's";
    }
    // Now a frame is held, so only pixel (2,1) may change: it becomes 98, while its right
    // neighbour keeps 49 from the frame before.
    k.Keep(Frame(90).View(), std::vector<Rect>{{2, 1, 3, 2}}, false);
    EXPECT_EQ(bitmap[1 * kTheirPitch + 2], 90 + 1 * kW + 2);
    EXPECT_EQ(bitmap[1 * kTheirPitch + 3], 40 + 1 * kW + 3);
    // The view points straight into the caller's memory, with no second copy between.
    EXPECT_EQ(k.View().pixels, bitmap.data());
}

TEST(KeptFrame, WholeAgainAfterEachEventThatLosesTheScreen) {
    KeptFrame k;
    EXPECT_TRUE(k.TakeWhole()) << "nothing is on the screen at first";
    EXPECT_FALSE(k.TakeWhole()) << "once drawn whole, the screen shows it";
    const char* events[] = {"expose", "regain", "mode change", "kept while away"};
    for (const char* event : events) {
        // The event names only label failures; each round makes the same call, and shows that one
        // request gives exactly one whole draw.
        k.WholeAgain();
        EXPECT_TRUE(k.WholeNext()) << event;
        EXPECT_TRUE(k.TakeWhole()) << event;
        EXPECT_FALSE(k.TakeWhole()) << event;
    }
    // The flag was cleared by the loop, so only the change of size can have set it again.
    k.Reserve(kW, kH);
    EXPECT_TRUE(k.TakeWhole()) << "a new size";
    k.Reserve(kW, kH);
    EXPECT_FALSE(k.TakeWhole()) << "the same size again is no change";
}

}  // namespace
