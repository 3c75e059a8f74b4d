// What the SDL driver's files share: a failure told in SDL's words, and our pixel formats'
// SDL names. Included only by the driver's .cpp files.
#pragma once

#include <string>

#include <SDL.h>

#include "platform/DriverError.h"
#include "platform/PixelFormat.h"

namespace platform::sdl {

inline std::string SdlMessage(const std::string& what) {
    return what + ": " + SDL_GetError();
}

[[noreturn]] inline void Fail(const std::string& what) {
    throw DriverError(SdlMessage(what));
}

inline Uint32 SdlFormat(const PixelFormat& f) {
    return f == kRgb555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
}

}  // namespace platform::sdl
