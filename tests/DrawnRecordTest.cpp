// What a surface keeps of what was drawn on it, and the changed bands a flip finds with it:
// on small frames, every case checks the bands reported and that copying them onto the frame
// before gives the frame now.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "display/DrawnRecord.h"

using dx7::detail::ChangedRects;
using dx7::detail::DrawnRecord;
using platform::Rect;

namespace platform {
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace platform

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 24;

// Pixels and the record of them, changed together as the DirectDraw calls do.
struct Frame {
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(kWidth * kHeight, 0);
    DrawnRecord record{kWidth, kHeight};

    void Paint(const Rect& r, std::uint16_t colour) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) pixels[y * kWidth + x] = colour;
    }
    void Fill(const Rect& r, std::uint16_t colour) {
        Paint(r, colour);
        record.Filled(r, colour);
    }
    void Draw(const Rect& r, std::uint16_t colour) {
        Paint(r, colour);
        record.Drew(r);
    }
    // Pixels set behind the record's back, as a bitmap read from a file is.
    void Replace(const Rect& r, std::uint16_t colour) {
        Paint(r, colour);
        record.Unknown();
    }
};

constexpr Rect kWhole{0, 0, kWidth, kHeight};

TEST(DrawnRecord, ChangedBandsAreWhatDiffersAndNoMore) {
    struct Case {
        const char* name;
        std::function<void(Frame& before, Frame& now)> draw;
        std::vector<Rect> bands;
    } cases[] = {
        {"a box drawn on a shared base",
         [](Frame&, Frame& now) {
             now.Draw({2, 1, 5, 3}, 7);
         },
         {{2, 1, 5, 3}}},
        {"a box that moved",
         [](Frame& before, Frame& now) {
             before.Draw({2, 1, 4, 2}, 7);
             now.Draw({10, 5, 12, 6}, 7);
         },
         {{10, 5, 12, 6}, {2, 1, 4, 2}}},
        {"a box drawn in the base colour",
         [](Frame&, Frame& now) {
             now.Draw({2, 1, 5, 3}, 0);
         },
         {}},
        {"only the changed columns of a box",
         [](Frame& before, Frame& now) {
             before.Draw({0, 4, 16, 5}, 9);
             now.Draw({0, 4, 16, 5}, 9);
             now.Paint({6, 4, 8, 5}, 3);
         },
         {{6, 4, 8, 5}}},
        {"a fill of part is a box",
         [](Frame&, Frame& now) {
             now.Fill({1, 1, 3, 2}, 5);
         },
         {{1, 1, 3, 2}}},
        {"bases that differ",
         [](Frame&, Frame& now) {
             now.Fill(kWhole, 3);
             now.Draw({4, 4, 5, 5}, 0);
         },
         {kWhole}},
        // The record says nothing of replaced pixels, so the whole frame is compared.
        {"pixels replaced",
         [](Frame&, Frame& now) {
             now.Replace({3, 4, 4, 5}, 1);
         },
         {{3, 4, 4, 5}}},
        {"drawn on after being replaced",
         [](Frame&, Frame& now) {
             now.Replace({3, 4, 4, 5}, 1);
             now.Draw({9, 9, 10, 10}, 2);
         },
         {{3, 4, 4, 5}, {9, 9, 10, 10}}},
        {"a whole fill makes it known again",
         [](Frame&, Frame& now) {
             now.Replace({3, 4, 4, 5}, 1);
             now.Fill(kWhole, 0);
             now.Draw({9, 9, 10, 10}, 2);
         },
         {{9, 9, 10, 10}}},
        // Past the kept boxes, later ones merge into the last.
        {"more boxes than are kept",
         [](Frame&, Frame& now) {
             for (int k = 0; k < 6; ++k) now.Draw({3 * k, k, 3 * k + 1, k + 1}, 4);
         },
         {{0, 0, 1, 1}, {3, 1, 4, 2}, {6, 2, 7, 3}, {9, 3, 16, 6}}},
        {"touching boxes become one",
         [](Frame&, Frame& now) {
             now.Draw({2, 2, 4, 4}, 4);
             now.Draw({4, 4, 6, 6}, 4);
             now.Draw({0, 20, 1, 21}, 4);
         },
         {{2, 2, 6, 6}, {0, 20, 1, 21}}},
        // Past the reported bands, later ones merge into the last.
        {"more bands than are reported",
         [](Frame&, Frame& now) {
             for (int y = 0; y <= 20; y += 2) now.Draw({1, y, 2, y + 1}, 4);
         },
         {{1, 0, 2, 1},
          {1, 2, 2, 3},
          {1, 4, 2, 5},
          {1, 6, 2, 7},
          {1, 8, 2, 9},
          {1, 10, 2, 11},
          {1, 12, 2, 13},
          {1, 14, 2, 21}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame before, now;
        c.draw(before, now);
        ChangedRects out;
        const auto bands =
            ChangedBands(now.record, now.pixels.data(), before.record, before.pixels.data(), out);
        EXPECT_EQ(std::vector<Rect>(bands.begin(), bands.end()), c.bands);
        std::vector<std::uint16_t> shown = before.pixels;
        for (const Rect& r : bands)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    shown[y * kWidth + x] = now.pixels[y * kWidth + x];
        EXPECT_TRUE(shown == now.pixels) << "the bands miss a change";
    }
}

TEST(DrawnRecord, AnyDrawingMeansTheFrameShownIsNoLongerHeld) {
    const std::function<void(Frame&)> draws[] = {
        [](Frame& f) { f.Fill(kWhole, 1); },
        [](Frame& f) {
            f.Fill({1, 1, 2, 2}, 1);
        },
        [](Frame& f) {
            f.Draw({1, 1, 2, 2}, 1);
        },
        [](Frame& f) {
            f.Replace({1, 1, 2, 2}, 1);
        },
    };
    for (std::size_t i = 0; i < std::size(draws); ++i) {
        SCOPED_TRACE("drawing " + std::to_string(i));
        Frame f;
        f.record.SetShown(true);
        draws[i](f);
        EXPECT_FALSE(f.record.Shown());
    }
}

// A flip swaps the pixels of the primary and its back buffer: what is known of them goes
// along, whether the primary holds the frame shown does not.
TEST(DrawnRecord, SwappingContentsKeepsWhetherEachIsShown) {
    Frame primary, back;
    primary.Fill(kWhole, 5);
    primary.record.SetShown(true);
    back.Draw({2, 2, 3, 3}, 6);
    std::swap(primary.pixels, back.pixels);
    primary.record.SwapContents(back.record);
    EXPECT_TRUE(primary.record.Shown());
    EXPECT_FALSE(back.record.Shown());

    // The primary now holds what was drawn on the back buffer: against a frame of the same
    // base with nothing drawn, only that box differs.
    Frame plain;
    ChangedRects out;
    const auto bands =
        ChangedBands(primary.record, primary.pixels.data(), plain.record, plain.pixels.data(), out);
    const std::vector<Rect> expected{{2, 2, 3, 3}};
    EXPECT_EQ(std::vector<Rect>(bands.begin(), bands.end()), expected);
}

}  // namespace
