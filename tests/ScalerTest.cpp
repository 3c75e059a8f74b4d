// The presenters' scaler: what it leaves on a screen that is sent only the rectangles it
// reports, frame after frame, against a whole-frame reference made pixel by pixel here.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/Scaler.h"

namespace {

using platform::Rect;
using platform::Scaler;
using platform::ScalerTarget;

// At 2.25x the 16 columns can't all be equally wide: frame columns 0, 1, 2 and 3 get 2, 2, 3 and 2
// screen columns, so rounding mistakes show.
constexpr int kW = 16, kH = 12;  // the frame; a 2.25x screen is 36 x 27
constexpr platform::Format32 kXbgr{0x000000FF, 0x0000FF00, 0x00FF0000};

struct Frame {
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(kW * kH);
    int pitch = kW;
    platform::FrameView View() const { return {pixels.data(), pitch, kW, kH}; }
    // Indexes by kW, not by `pitch`, so it holds only for a frame without row padding. The
    // unsigned factor makes the product wrap instead of overflowing, and the shift and cast keep
    // bits 9 to 24 of it.
    void Change(const Rect& r, int seed) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels[static_cast<std::size_t>(y * kW + x)] = static_cast<std::uint16_t>(
                    (x * 131 + y * 977 + seed * 7919) * 2654435761u >> 9);
    }
};

// Window memory with a padded pitch, and a screen that holds only what was sent.
struct Surface {
    ScalerTarget target;
    std::vector<std::uint8_t> memory, screen;
    // Each row has 8 spare bytes, so a 36-pixel 32-bit row takes 152. The 0xA5 fill makes a pixel
    // that was never drawn or never sent differ from a black bar.
    Surface(int w, int h, int bytes, platform::Format32 wide) {
        target = {nullptr, w * bytes + 8, w, h, bytes, wide};
        memory.assign(static_cast<std::size_t>(target.pitchBytes) * h, 0xA5);
        screen = memory;
        // Set only after `memory` has its size: resizing the vector later would leave this pointer
        // dangling.
        target.pixels = memory.data();
    }
    // Takes either buffer, as both share one layout. memcpy reads the pixel without alignment or
    // aliasing trouble.
    std::uint32_t At(const std::vector<std::uint8_t>& m, int x, int y) const {
        const std::uint8_t* p = m.data() + static_cast<std::size_t>(y) * target.pitchBytes +
                                static_cast<std::size_t>(x) * target.bytesPerPixel;
        if (target.bytesPerPixel == 2) {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    void Send(std::span<const Rect> rects) {
        for (const Rect& r : rects) {
            // Edges are half-open, and an empty rectangle counts as a failure. ASSERT leaves only
            // Send, so the caller has to check for a fatal failure itself.
            ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= target.width &&
                        r.bottom <= target.height && r.left < r.right && r.top < r.bottom);
            for (int y = r.top; y < r.bottom; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * target.pitchBytes +
                                       static_cast<std::size_t>(r.left) * target.bytesPerPixel;
                std::memcpy(screen.data() + at, memory.data() + at,
                            static_cast<std::size_t>(r.right - r.left) * target.bytesPerPixel);
            }
        }
    }
};

// Which frame pixel a target pixel shows, sampled at its centre; -1 in the bars.
int SourceOf(int d, int offset, int shown, int frame) {
    // With 36 columns shown from offset 6, columns 6 to 41 hold picture; 5 and 42 are bars.
    if (d < offset || d >= offset + shown) return -1;
    // Doubling keeps the half-pixel centre in whole numbers: column 4 of 36 over 16 gives 9 * 16 /
    // 72 = 2.
    return static_cast<int>((2 * (d - offset) + 1) * frame / (2 * shown));
}

struct Geometry {
    int left, top, width, height;  // the frame's place on the screen
};

std::uint32_t Expected(const Frame& f, const Surface& s, const Geometry& g, int x, int y) {
    const int sx = SourceOf(x, g.left, g.width, kW), sy = SourceOf(y, g.top, g.height, kH);
    if (sx < 0 || sy < 0) return 0;
    const std::uint16_t p = f.pixels[static_cast<std::size_t>(sy * kW + sx)];
    // A 16-bit target is expected to hold the frame's own 5-6-5 value, bit for bit.
    if (s.target.bytesPerPixel == 2) return p;
    const std::uint32_t rgb = platform::Unpack(p, platform::kRgb565);
    // An 8-bit value in a channel of 8 bits, or of 10 with its top bits repeated below.
    const auto put = [](std::uint32_t v, std::uint32_t mask) {
        // The shifted value still carries the channels above it, so they are cut off first.
        v &= 0xFF;
        // 0x80 becomes 0x202 and 0xFF becomes 0x3FF, so full brightness stays full in 10 bits.
        if (std::popcount(mask) == 10) v = v << 2 | v >> 6;
        return v << std::countr_zero(mask);
    };
    return put(rgb >> 16, s.target.wide.redMask) | put(rgb >> 8, s.target.wide.greenMask) |
           put(rgb, s.target.wide.blueMask);
}

// The number of screen pixels whose frame pixel is inside `r`.
long ShownArea(const Rect& r, const Geometry& g) {
    // Columns and rows map independently, so their counts multiply. At 2.25x the rectangle {4, 5,
    // 13, 8} covers columns 9 to 28 and rows 11 to 17: 20 * 7 = 140 pixels.
    long cols = 0, rows = 0;
    for (int x = g.left; x < g.left + g.width; ++x) {
        const int s = SourceOf(x, g.left, g.width, kW);
        cols += s >= r.left && s < r.right;
    }
    for (int y = g.top; y < g.top + g.height; ++y) {
        const int s = SourceOf(y, g.top, g.height, kH);
        rows += s >= r.top && s < r.bottom;
    }
    return cols * rows;
}

TEST(Scaler, TheScreenSentOnlyTheReportedRectanglesMatchesTheWholeFrame) {
    struct Target {
        const char* name;
        int width, height, bytes;
        platform::Format32 wide;
        Geometry placed;
    };
    // The expected places are written out by hand, not computed: 48 x 27 leaves 12 columns beside
    // a 36-wide picture, 6 on each side. 16-bit rows leave the masks empty, since the reference
    // doesn't read them.
    const Target targets[] = {
        {"same size, 32-bit", kW, kH, 4, platform::kXrgb8888, {0, 0, kW, kH}},
        {"same size, 32-bit blue first", kW, kH, 4, kXbgr, {0, 0, kW, kH}},
        {"same size, 16-bit", kW, kH, 2, {}, {0, 0, kW, kH}},
        {"scaled 2.25x", 36, 27, 4, platform::kXrgb8888, {0, 0, 36, 27}},
        {"scaled 2.25x, bars left and right", 48, 27, 4, platform::kXrgb8888, {6, 0, 36, 27}},
        {"scaled 2x, bars above and below", 32, 40, 4, platform::kXrgb8888, {0, 8, 32, 24}},
        {"scaled 2.25x, 16-bit", 36, 27, 2, {}, {0, 0, 36, 27}},
        {"scaled 2.25x, 30-bit", 36, 27, 4, platform::kXrgb2101010, {0, 0, 36, 27}},
    };
    struct Step {
        const char* name;
        std::vector<Rect> changed;  // what changes in the frame and is reported
        bool all;                   // drawn whole, as after an expose
        bool lost;                  // the screen lost its picture first
    };
    // Order matters, because each step builds on the screen the last one left. The first must be
    // drawn whole to replace the fill bytes. Rectangles within a step must not overlap, or the
    // expected area would count the shared pixels twice.
    const Step steps[] = {
        {"first frame", {{0, 0, kW, kH}}, true, false},
        {"strip change only", {{4, 5, 13, 8}}, false, false},
        {"rate change only", {{1, 1, 6, 3}}, false, false},
        {"strip and rate", {{1, 1, 6, 3}, {4, 5, 13, 8}}, false, false},
        {"nothing changed", {}, false, false},
        {"one pixel at the far corner", {{kW - 1, kH - 1, kW, kH}}, false, false},
        {"expose", {}, true, true},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        // Surface, scaler and frame live through all steps of a target, so a pixel missed in one
        // step can still be caught in a later one.
        Surface s(t.width, t.height, t.bytes, t.wide);
        Scaler scaler;
        scaler.Configure(kW, kH, platform::kRgb565, s.target);
        ASSERT_TRUE(scaler.Fits(kW, kH, s.target));
        const Rect p = scaler.Placement();
        EXPECT_EQ(p, (Rect{t.placed.left, t.placed.top, t.placed.left + t.placed.width,
                           t.placed.top + t.placed.height}));
        Frame frame;
        int seed = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // The seed rises with each change, so a rectangle repeated in a later step is filled
            // from a new seed.
            for (const Rect& r : step.changed) frame.Change(r, ++seed);
            // Only the screen is spoiled; window memory keeps its picture. The step passes only if
            // everything is sent again, not just redrawn.
            if (step.lost) std::fill(s.screen.begin(), s.screen.end(), std::uint8_t{0x5A});
            const std::span<const Rect> sent =
                step.all ? scaler.DrawAll(frame.View(), s.target)
                         : scaler.Draw(frame.View(), step.changed, s.target);
            ASSERT_NO_FATAL_FAILURE(s.Send(sent));
            long area = 0, expectedArea = 0;
            for (const Rect& r : sent) area += long{r.right - r.left} * (r.bottom - r.top);
            for (const Rect& r : step.changed) expectedArea += ShownArea(r, t.placed);
            // A whole draw must send the bars too: 48 * 27 = 1296 pixels, not just the picture's
            // 972.
            if (step.all) expectedArea = long{t.width} * t.height;
            // The pixel comparison can't notice rectangles that are too large or sent twice, as
            // the screen would still be right; the area does.
            EXPECT_EQ(area, expectedArea) << "screen pixels sent";
            int wrong = 0;
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x) {
                    const std::uint32_t want = Expected(frame, s, t.placed, x, y);
                    const std::uint32_t got = s.At(s.screen, x, y);
                    // `wrong` goes up only on a mismatch, and counting continues after the three
                    // that are reported in detail.
                    if (got != want && ++wrong <= 3)
                        ADD_FAILURE() << "at (" << x << ", " << y << ") expected 0x" << std::hex
                                      << want << ", got 0x" << got;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A frame with rows longer than it is wide, and more changed rectangles than the scaler
// keeps: their bounding box is drawn and sent.
TEST(Scaler, ReadsThePitchAndBoxesManyRectangles) {
    Frame frame;
    frame.pitch = kW + 5;
    // Rows are now 21 pixels apart, and the padding holds 0xFFFF. Real pixels run from 1 to 1116,
    // each different, so a wrong pitch can't pass unnoticed.
    frame.pixels.assign(static_cast<std::size_t>(frame.pitch) * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < frame.pitch; ++x)
            frame.pixels[static_cast<std::size_t>(y * frame.pitch + x)] =
                static_cast<std::uint16_t>(x < kW ? y * 100 + x + 1 : 0xFFFF);
    Surface s(kW, kH, 2, {});
    Scaler scaler;
    scaler.Configure(kW, kH, platform::kRgb565, s.target);
    std::vector<Rect> many;
    // One-pixel rectangles run diagonally and wrap at each edge: number 16 lands at column 0, row
    // 4. Their box is the whole frame only if there are at least 16, enough to reach column 15, so
    // kMaxRects must not fall below 15.
    for (int i = 0; i < static_cast<int>(Scaler::kMaxRects) + 1; ++i)
        many.push_back({i % kW, i % kH, i % kW + 1, i % kH + 1});
    const std::span<const Rect> sent = scaler.Draw(frame.View(), many, s.target);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Rect{0, 0, kW, kH}));
    // Reads window memory, not the screen, because nothing was sent here. At the same size and
    // depth each target pixel equals its frame pixel.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(s.At(s.memory, x, y), static_cast<std::uint32_t>(y * 100 + x + 1))
                << x << ", " << y;
}

}  // namespace
