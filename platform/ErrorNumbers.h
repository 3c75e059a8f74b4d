// The error numbers the program raises outside the DirectDraw layer's own HRESULTs: the
// runtime's small positive numbers and the one HRESULT it raises itself. Every layer takes
// its numbers from here.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::int32_t kErrOverflow = 6;
inline constexpr std::int32_t kErrOutOfMemory = 7;
inline constexpr std::int32_t kErrFileNotFound = 53;
inline constexpr std::int32_t kErrFileAccess = 75;
inline constexpr std::int32_t kErrObjectNotSet = 91;
inline constexpr std::int32_t kErrInvalidFileFormat = 321;
// E_FAIL: a failure with no more particular number.
inline constexpr std::int32_t kErrFail = static_cast<std::int32_t>(0x80004005u);

}  // namespace platform
