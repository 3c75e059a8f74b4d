// Frames through the window's own surface, which on X11 is shared memory the server reads
// (MIT-SHM): the scaler draws only what changed into it, scaled and widened to the window's
// depth where needed, and only those rectangles are sent. No OpenGL, no renderer.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Display.h"
#include "platform/Scaler.h"

struct SDL_Window;
struct SDL_Surface;

namespace platform::sdl {

class SurfacePresenter {
  public:
    SurfacePresenter(SDL_Window* window, const PixelFormat& format)
        : window_(window), format_(format) {}

    // Whether the window's surface can take frames of any size: 2 bytes a pixel in the
    // frames' format, or 4 with 8-bit channels. Asking makes the surface.
    bool Usable() const;
    // Whether it takes width x height frames as they are, unscaled and in their format.
    bool Fits(int width, int height) const;

    // Shows the frame: the whole of it and the bars with `all` or when the window's surface
    // is new, otherwise only `changed`. False, with nothing shown, when the surface can no
    // longer take frames. Throws DriverError when SDL fails to take the frame.
    bool Present(const FrameView& frame, std::span<const Rect> changed, bool all);

    // Bytes of pixels sent to the display server so far, for the benchmarks.
    std::uint64_t BytesSent() const { return bytesSent_; }

  private:
    SDL_Window* window_;
    PixelFormat format_;
    Scaler scaler_;
    const SDL_Surface* surface_ = nullptr;  // the one the scaler was set up for
    std::uint64_t bytesSent_ = 0;
};

}  // namespace platform::sdl
