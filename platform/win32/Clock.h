// The performance counter in nanoseconds: monotonic, from boot, far finer than a millisecond.
#pragma once

#include <cstdint>

namespace platform::win32 {

std::int64_t NowNs();

}  // namespace platform::win32
