// The one rectangle type: clip, union and empty, as tables.
#include <gtest/gtest.h>

#include "platform/Rect.h"

namespace {

using platform::Rect;

// Tables for the rectangle's half-open arithmetic: when it counts as empty, what Clip keeps of it
// and what Union spans. The three belong together, because Clip must answer with the default Rect
// when nothing is left, and Union must leave empty operands out whatever their coordinates.
TEST(Rect, EmptyWhenWidthOrHeightIsNotPositive) {
    const struct {
        Rect r;
        bool empty;
    } cases[] = {
        {{0, 0, 1, 1}, false}, {{0, 0, 0, 5}, true},      {{0, 0, 5, 0}, true},
        {{4, 4, 2, 9}, true},  {{-3, -3, -1, -1}, false}, {{}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.r.Empty(), c.empty)
            << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
}

TEST(Rect, ClipKeepsThePartInsideOrGivesTheEmptyRect) {
    const Rect bounds{0, 0, 10, 8};
    const struct {
        const char* name;
        // Touching is not overlapping: {10, 2, 15, 4} starts where the bounds end, and the plain
        // intersection {10, 2, 10, 4} must come back as the default Rect.
        Rect r, want;
    } cases[] = {
        {"inside", {2, 3, 5, 6}, {2, 3, 5, 6}},
        {"the bounds themselves", {0, 0, 10, 8}, {0, 0, 10, 8}},
        {"over the left and top", {-4, -2, 3, 3}, {0, 0, 3, 3}},
        {"over the right and bottom", {7, 6, 40, 40}, {7, 6, 10, 8}},
        {"covering all", {-1, -1, 11, 9}, {0, 0, 10, 8}},
        {"right of it", {12, 2, 15, 4}, {}},
        {"touching the right edge", {10, 2, 15, 4}, {}},
        {"above it", {2, -5, 4, 0}, {}},
        {"empty inside", {3, 3, 3, 6}, {}},
        {"turned round", {6, 6, 2, 2}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Clip(c.r, bounds), c.want) << c.name;
        // The overload taking a width and height must agree with bounds that start at 0, 0.
        EXPECT_EQ(platform::Clip(c.r, 10, 8), c.want) << c.name;
    }
}

TEST(Rect, UnionCoversBothAndIgnoresEmptyOnes) {
    const struct {
        const char* name;
        // An empty operand must not stretch the result: {-50, 0, -60, 1} would otherwise pull the
        // left edge far below 2.
        Rect a, b, want;
    } cases[] = {
        {"apart", {0, 0, 2, 2}, {5, 6, 7, 9}, {0, 0, 7, 9}},
        {"overlapping", {1, 1, 5, 5}, {3, 0, 6, 4}, {1, 0, 6, 5}},
        {"one inside the other", {0, 0, 9, 9}, {2, 2, 3, 3}, {0, 0, 9, 9}},
        {"negative coordinates", {-5, -5, -1, -1}, {0, 0, 1, 1}, {-5, -5, 1, 1}},
        {"first empty", {100, 100, 100, 200}, {2, 2, 3, 3}, {2, 2, 3, 3}},
        {"second empty", {2, 2, 3, 3}, {-50, 0, -60, 1}, {2, 2, 3, 3}},
        {"both empty", {1, 1, 1, 1}, {4, 4, 2, 2}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Union(c.a, c.b), c.want) << c.name;
        // Swapping the operands puts the empty one on either side.
        EXPECT_EQ(platform::Union(c.b, c.a), c.want) << c.name << ", the other way round";
    }
}

}  // namespace
