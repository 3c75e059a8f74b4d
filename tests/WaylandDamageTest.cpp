// What the Wayland presenter keeps to draw into each buffer, without a compositor.
#include <gtest/gtest.h>

#include "platform/sdl/WaylandDamage.h"

namespace {

using platform::Rect;
using platform::sdl::wayland::Damage;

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

}  // namespace
