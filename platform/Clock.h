// The one monotonic clock, in nanoseconds from an origin fixed for the life of the system
// (boot, on the systems we run on). Never throws.
#pragma once

#include <cstdint>

namespace platform {

std::int64_t MonotonicNs();

// The millisecond tick of the system contract: wraps at 2^32, as the platform's does.
inline std::uint32_t TicksFromNs(std::int64_t ns) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ns / 1'000'000));
}

// Counts of a counter running at `frequency` per second, in nanoseconds; split so that
// counts * 1e9 cannot overflow after a long uptime.
inline std::int64_t CountsToNs(std::int64_t counts, std::int64_t frequency) {
    return counts / frequency * 1'000'000'000 + counts % frequency * 1'000'000'000 / frequency;
}

}  // namespace platform
