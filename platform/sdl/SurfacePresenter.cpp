#include "platform/sdl/SurfacePresenter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <SDL.h>

#include "platform/DriverError.h"

namespace platform::sdl {

namespace {

bool Shaped(const SDL_Surface* surface, int w, int h, const PixelFormat& f) {
    const SDL_PixelFormat& s = *surface->format;
    return surface->w == w && surface->h == h && s.BytesPerPixel == 2 && s.Rmask == f.redMask &&
           s.Gmask == f.greenMask && s.Bmask == f.blueMask;
}

[[noreturn]] void Fail() {
    throw DriverError(std::string("cannot show the frame: ") + SDL_GetError());
}

}  // namespace

bool SurfacePresenter::Fits(int width, int height) const {
    int windowW = 0, windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    if (windowW != width || windowH != height ||
        SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window_)) != 2)
        return false;
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    return surface && Shaped(surface, width, height, format_);
}

bool SurfacePresenter::Present(const FrameView& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || !Shaped(surface, frame.width, frame.height, format_)) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) Fail();
    auto* dst = static_cast<std::uint8_t*>(surface->pixels);
    const auto rowBytes = static_cast<std::size_t>(frame.width) * sizeof(std::uint16_t);
    if (static_cast<std::size_t>(surface->pitch) == rowBytes && frame.pitch == frame.width) {
        std::memcpy(dst, frame.pixels, rowBytes * static_cast<std::size_t>(frame.height));
    } else {
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(dst + static_cast<std::size_t>(y) * surface->pitch,
                        frame.pixels + static_cast<std::size_t>(y) * frame.pitch, rowBytes);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (SDL_UpdateWindowSurface(window_) != 0) Fail();
    return true;
}

}  // namespace platform::sdl
