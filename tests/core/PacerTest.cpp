// The clock's pacing for displays that give none: absolute deadlines at the refresh, started
// anew after a stall so that a stall is followed by frames at the refresh, not by a burst.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/Pacer.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(Pacer, EachFrameShowsAtTheNextBlankOnAbsoluteDeadlines) {
    platform::Pacer pacer(100);  // a blank every 10 ms
    const struct {
        const char* step;
        std::int64_t presentedAtMs;
        std::int64_t shownAtMs;
    } steps[] = {
        {"the first frame", 1000, 1010},
        {"on time", 1010, 1020},
        {"early: the blank after the one pending", 1012, 1030},
        {"late by less than a period: the deadlines hold", 1035, 1040},
        {"late by exactly a period: still on the deadlines", 1050, 1050},
        {"a stall of 2 s: the blanks start anew from it", 3050, 3060},
        {"on time after the stall", 3060, 3070},
    };
    for (const auto& s : steps) {
        pacer.Presented(s.presentedAtMs * kMs);
        EXPECT_EQ(pacer.ShownAtNs(), s.shownAtMs * kMs) << s.step;
        EXPECT_TRUE(pacer.Pending(s.shownAtMs * kMs - 1)) << s.step;
        EXPECT_FALSE(pacer.Pending(s.shownAtMs * kMs)) << s.step;
    }
    pacer.Reset();
    EXPECT_EQ(pacer.ShownAtNs(), 0);
    pacer.Presented(5000 * kMs);
    EXPECT_EQ(pacer.ShownAtNs(), 5010 * kMs) << "after a reset, like the first frame";
}

TEST(Pacer, AStallIsFollowedByFramesAtTheRefreshNotByABurst) {
    const struct {
        int refreshHz;
        std::int64_t stallMs;
        int framesPerSecond;
    } cases[] = {{60, 2000, 60}, {100, 2000, 100}, {0, 50, 60}, {144, 10'000, 144}};
    for (const auto& c : cases) {
        platform::Pacer pacer(c.refreshHz);
        // A loop that presents, waiting for the refresh, as soon as nothing is pending; the
        // process is stopped once for `stallMs`.
        std::int64_t now = 1000 * kMs;
        pacer.Presented(now);
        now += c.stallMs * kMs;
        int frames = 0;
        for (const std::int64_t end = now + 1000 * kMs; now < end; now += kMs / 10) {
            if (pacer.Pending(now)) continue;
            pacer.Presented(now);
            ++frames;
        }
        EXPECT_NEAR(frames, c.framesPerSecond, 1)
            << c.refreshHz << " Hz after a stall of " << c.stallMs << " ms";
    }
}

}  // namespace
