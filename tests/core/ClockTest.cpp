// The monotonic clock and the arithmetic the drivers build their ticks on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/Clock.h"

namespace {

// Checks the three steps from a clock to a driver's tick: the nanosecond source, the conversion of
// raw counts at a given frequency, and the reduction to 32-bit milliseconds. The source is tested
// by its behaviour, since its values can't be foreseen; the two conversions are tested against
// exact tables.
TEST(Clock, NeverGoesBackAndMoves) {
    std::int64_t last = platform::MonotonicNs();
    EXPECT_GT(last, 0);
    std::int64_t first = last;
    // Stops at the first change; the bound keeps a stuck clock from hanging the test.
    for (int i = 0; i < 100000 && last == first; ++i) {
        const std::int64_t now = platform::MonotonicNs();
        ASSERT_GE(now, last);
        last = now;
    }
    EXPECT_GT(last, first);
}

TEST(Clock, CountsToNanosecondsWithoutOverflow) {
    // In seconds, so it is multiplied by a frequency to give counts and by 1e9 to give
    // nanoseconds.
    constexpr std::int64_t kYear = 365LL * 24 * 3600;
    const struct {
        std::int64_t counts, frequency, ns;
    } cases[] = {
        {0, 10'000'000, 0},
        {1, 10'000'000, 100},
        {10'000'000, 10'000'000, 1'000'000'000},
        {15, 3, 5'000'000'000},
        {1, 3, 333'333'333},
        // Ten years at 10 MHz: counts * 1e9 would not fit in 64 bits.
        {10 * kYear * 10'000'000, 10'000'000, 10 * kYear * 1'000'000'000},
        {10 * kYear * 2'400'000'000 + 1'200'000'000, 2'400'000'000,
         10 * kYear * 1'000'000'000 + 500'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::CountsToNs(c.counts, c.frequency), c.ns)
            << c.counts << " at " << c.frequency;
}

// Part milliseconds are dropped, so 999,999 ns is still tick 0, and the count is taken modulo
// 4,294,967,296: five milliseconds past the wrap reads as 5.
TEST(Clock, TicksWrapAtTwoToTheThirtySecond) {
    constexpr std::int64_t kWrapMs = std::int64_t{1} << 32;
    const struct {
        std::int64_t ns;
        std::uint32_t ticks;
    } cases[] = {
        {0, 0},
        {999'999, 0},
        {1'000'000, 1},
        {(kWrapMs - 1) * 1'000'000, std::numeric_limits<std::uint32_t>::max()},
        {kWrapMs * 1'000'000, 0},
        {(kWrapMs + 5) * 1'000'000 + 3, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::TicksFromNs(c.ns), c.ticks) << c.ns;
}

}  // namespace
