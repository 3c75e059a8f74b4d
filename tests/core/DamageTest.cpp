// Changed rectangles merged into a bounded list.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Damage.h"

namespace {

using platform::Damage;
using platform::Rect;

// Checks how Damage gathers rectangles and how BoundingBox reduces a list to one. Rectangles stay
// apart until the list is full, then collapse into a single box, so the list stays bounded at the
// price of some extra area. Marking the whole overrides the list until Clear.
TEST(Damage, KeepsSeparateRectanglesThenTheirBoundingBox) {
    Damage d;
    EXPECT_TRUE(d.Empty());
    d.Add({3, 3, 3, 9});  // empty: nothing to draw
    EXPECT_TRUE(d.Empty());
    d.Add({0, 0, 1, 1});
    d.Add({10, 10, 20, 20});
    ASSERT_EQ(d.Rects().size(), 2u);
    EXPECT_EQ(d.Rects()[1], (Rect{10, 10, 20, 20}));
    // Starts at 2 because two rectangles are already held, and fills the list exactly to capacity.
    for (int i = 2; i < static_cast<int>(Damage::kCapacity); ++i) d.Add({i, 30, i + 1, 31});
    EXPECT_EQ(d.Rects().size(), Damage::kCapacity);
    d.Add({100, 5, 101, 200});  // one too many: all merge
    ASSERT_EQ(d.Rects().size(), 1u);
    // The box spans the earlier rectangles and the new one: left and top 0 from the first, right
    // 101 and bottom 200 from the last.
    EXPECT_EQ(d.Rects()[0], (Rect{0, 0, 101, 200}));
    d.Add({-4, 2, 0, 3});  // below capacity again: kept apart
    EXPECT_EQ(d.Rects().size(), 2u);
}

TEST(Damage, WholeHidesTheRectanglesUntilCleared) {
    Damage d;
    d.Add({1, 1, 2, 2});
    d.AddWhole();
    EXPECT_TRUE(d.Whole());
    EXPECT_FALSE(d.Empty());
    EXPECT_TRUE(d.Rects().empty());
    // A rectangle added while the whole is marked brings no list back.
    d.Add({5, 5, 6, 6});
    EXPECT_TRUE(d.Rects().empty());
    d.Clear();
    EXPECT_TRUE(d.Empty());
    EXPECT_FALSE(d.Whole());
    EXPECT_TRUE(d.Rects().empty());
}

// Each rectangle is clipped to the bounds before it joins the box, so {-5, 3, 4, 40} counts as {0,
// 3, 4, 10} and one wholly outside counts for nothing. Where nothing is left, the result is the
// default Rect. An inverted rectangle, with right below left, is empty too.
TEST(Damage, BoundingBoxOfClippedRectangles) {
    const Rect bounds{0, 0, 10, 10};
    const struct {
        const char* name;
        std::vector<Rect> rects;
        Rect want;
    } cases[] = {
        {"none", {}, {}},
        {"one", {{2, 2, 4, 4}}, {2, 2, 4, 4}},
        {"two apart", {{1, 1, 2, 2}, {7, 8, 9, 9}}, {1, 1, 9, 9}},
        {"one outside does not stretch it", {{1, 1, 2, 2}, {20, 20, 30, 30}}, {1, 1, 2, 2}},
        {"clipped at the edge", {{-5, 3, 4, 40}}, {0, 3, 4, 10}},
        {"all empty", {{3, 3, 3, 3}, {5, 5, 4, 6}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::BoundingBox(c.rects, bounds), c.want) << c.name;
}

}  // namespace
