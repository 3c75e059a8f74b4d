// The Wayland presenter's pixel side without a compositor: where the frame lands in the
// buffer, which buffer pixels a changed rectangle covers, and that drawing only the changed
// rectangles into the last picture gives the picture drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/WaylandFrame.h"

namespace {

using platform::FrameView;
using platform::Rect;
using namespace platform::sdl::wayland;

constexpr platform::Format32 kXrgb = platform::kXrgb8888;

std::string Show(const Rect& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

TEST(WaylandPlace, KeepsTheAspectAndCentresBetweenBars) {
    struct Case {
        int bufferW, bufferH;
        Rect picture;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},        // as it is
        {1280, 960, {0, 0, 1280, 960}},      // output scale 2
        {1440, 1080, {0, 0, 1440, 1080}},    // 2.25 times
        {1920, 1080, {240, 0, 1680, 1080}},  // wide: bars left and right
        {1280, 1024, {0, 32, 1280, 992}},    // tall: bars above and below
        {641, 480, {0, 0, 640, 480}},        // one spare column stays a bar
        {320, 240, {0, 0, 320, 240}},        // smaller than the frame
        {0, 480, {0, 0, 0, 0}},              // nothing to draw on
    };
    for (const Case& c : cases) {
        const Placement p = Place(640, 480, c.bufferW, c.bufferH);
        EXPECT_EQ(p.picture, c.picture) << c.bufferW << "x" << c.bufferH << ": expected "
                                        << Show(c.picture) << ", got " << Show(p.picture);
    }
}

// The buffer pixels showing frame rectangle r, found one by one: the bounding box of the
// picture pixels whose sampled frame pixel lies in r.
Rect ShowingByHand(const Placement& p, const Rect& r) {
    const int w = p.picture.right - p.picture.left, h = p.picture.bottom - p.picture.top;
    Rect box{1 << 30, 1 << 30, -1, -1};
    for (int y = 0; y < h; ++y) {
        const int fy = static_cast<int>(static_cast<std::int64_t>(y) * p.frameH / h);
        for (int x = 0; x < w; ++x) {
            const int fx = static_cast<int>(static_cast<std::int64_t>(x) * p.frameW / w);
            if (fx < r.left || fx >= r.right || fy < r.top || fy >= r.bottom) continue;
            box.left = std::min(box.left, p.picture.left + x);
            box.top = std::min(box.top, p.picture.top + y);
            box.right = std::max(box.right, p.picture.left + x + 1);
            box.bottom = std::max(box.bottom, p.picture.top + y + 1);
        }
    }
    return box.right < 0 ? Rect{} : box;
}

TEST(WaylandToBuffer, CoversExactlyThePixelsThatShowTheRectangle) {
    const Placement placements[] = {Place(640, 480, 640, 480),   Place(640, 480, 1280, 960),
                                    Place(640, 480, 1440, 1080), Place(640, 480, 1920, 1080),
                                    Place(640, 480, 1280, 1024), Place(640, 480, 320, 240),
                                    Place(640, 480, 1000, 700)};
    const Rect rects[] = {
        {0, 0, 640, 480},      // the whole frame
        {170, 225, 470, 255},  // the banner
        {10, 10, 125, 24},     // the rate line
        {1, 1, 2, 2},          // one pixel
        {639, 479, 640, 480},  // the last pixel
        {-5, -5, 3, 3},        // partly off the frame
        {600, 400, 900, 900},  // partly off the frame
        {5, 5, 5, 9},          // empty
    };
    for (const Placement& p : placements)
        for (const Rect& r : rects) {
            const Rect got = ToBuffer(p, r), want = ShowingByHand(p, r);
            EXPECT_EQ(got, want) << "frame rectangle " << Show(r) << " in " << p.bufferW << "x"
                                 << p.bufferH << ": expected " << Show(want) << ", got "
                                 << Show(got);
        }
}

TEST(WaylandDamage, KeepsSeparateRectanglesThenTheirBoundingBox) {
    Damage d;
    EXPECT_TRUE(d.Empty());
    d.Add({3, 3, 3, 9});  // empty: nothing to draw
    EXPECT_TRUE(d.Empty());
    d.Add({0, 0, 1, 1});
    d.Add({10, 10, 20, 20});
    ASSERT_EQ(d.Rects().size(), 2u);
    EXPECT_EQ(d.Rects()[1], (Rect{10, 10, 20, 20}));
    for (int i = 2; i < static_cast<int>(Damage::kCapacity); ++i) d.Add({i, 30, i + 1, 31});
    EXPECT_EQ(d.Rects().size(), Damage::kCapacity);
    d.Add({100, 5, 101, 200});  // one too many: all merge
    ASSERT_EQ(d.Rects().size(), 1u);
    EXPECT_EQ(d.Rects()[0], (Rect{0, 0, 101, 200}));
    d.AddWhole();
    EXPECT_TRUE(d.Whole());
    d.Clear();
    EXPECT_TRUE(d.Empty());
    EXPECT_FALSE(d.Whole());
}

// A frame of the program's shape: black, a banner strip and a rate line that can change.
struct Frame {
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(640 * 480, 0);
    void Fill(const Rect& r, std::uint16_t seed) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels[static_cast<std::size_t>(y) * 640 + x] =
                    static_cast<std::uint16_t>((x * 31 + y * 7 + seed) * 2654435761u >> 16);
    }
    FrameView View() const { return {pixels.data(), 640, 640, 480}; }
};

// The picture by definition: each buffer pixel is its nearest frame pixel widened, the bars
// black.
std::vector<std::uint32_t> Reference(const Placement& p, const Frame& f) {
    const platform::Widener widen(platform::kRgb565, kXrgb);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(p.bufferW) * p.bufferH, 0);
    const int w = p.picture.right - p.picture.left, h = p.picture.bottom - p.picture.top;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int fx = static_cast<int>(static_cast<std::int64_t>(x) * 640 / w);
            const int fy = static_cast<int>(static_cast<std::int64_t>(y) * 480 / h);
            out[static_cast<std::size_t>(p.picture.top + y) * p.bufferW + p.picture.left + x] =
                widen(f.pixels[static_cast<std::size_t>(fy) * 640 + fx]);
        }
    return out;
}

TEST(WaylandScaler, ChangedRectanglesOverTheLastPictureGiveTheWholePicture) {
    const Rect banner{170, 225, 470, 255}, rate{10, 10, 125, 24};
    struct Case {
        const char* name;
        int bufferW, bufferH;
        std::vector<Rect> changes;  // empty: the first frame, drawn whole
    } cases[] = {
        {"first frame", 640, 480, {}},
        {"strip change only", 640, 480, {banner}},
        {"rate change only", 640, 480, {rate}},
        {"strip and rate", 640, 480, {rate, banner}},
        {"output scale 2", 1280, 960, {rate, banner}},
        {"scaled 2.25 times", 1440, 1080, {rate, banner}},
        {"wide output, bars", 1920, 1080, {banner}},
        {"odd size", 1000, 700, {rate, banner}},
        {"shrunk", 320, 240, {banner, {3, 3, 4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement p = Place(640, 480, c.bufferW, c.bufferH);
        const Scaler scaler(p, platform::kRgb565, kXrgb);
        Frame frame;
        frame.Fill(banner, 1);
        frame.Fill(rate, 2);
        // Stale values everywhere first, so a pixel the scaler skips shows.
        std::vector<std::uint32_t> buffer(static_cast<std::size_t>(c.bufferW) * c.bufferH,
                                          0xDEADBEEF);
        scaler.DrawWhole(buffer.data(), c.bufferW, frame.View());
        ASSERT_EQ(buffer, Reference(p, frame)) << "drawn whole";
        if (c.changes.empty()) continue;
        for (const Rect& r : c.changes) frame.Fill(r, 99);
        for (const Rect& r : c.changes) scaler.Draw(buffer.data(), c.bufferW, frame.View(), r);
        const std::vector<std::uint32_t> want = Reference(p, frame);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < want.size(); ++i) wrong += buffer[i] != want[i];
        EXPECT_EQ(wrong, 0u) << "pixels that differ from the whole picture";
    }
}

}  // namespace
