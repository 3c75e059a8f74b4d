// Frames through the window's own surface, which on X11 is shared memory the server reads
// (MIT-SHM): the scaler draws only what changed into it, scaled and widened to the window's
// depth where needed, and only those rectangles are sent. No OpenGL, no renderer.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Display.h"
#include "platform/Scaler.h"
#include "platform/sdl/X11Image.h"

struct SDL_Window;
struct SDL_Surface;

namespace platform::sdl {

class SurfacePresenter {
  public:
    SurfacePresenter(SDL_Window* window, const PixelFormat& format)
        : window_(window), format_(format) {}

    // Whether the window's surface can take frames of any size: 2 bytes a pixel in the
    // frames' format, or 4 with 8-bit channels; else, on X11, whether an image of our own
    // can (4 bytes, 8-bit or 10-bit channels). Asking makes the surface.
    bool Usable();
    // Whether it takes width x height frames as they are, unscaled and in their format.
    bool Fits(int width, int height) const;

    // Shows the frame: the whole of it and the bars with `all` or when the window's surface
    // is new, otherwise only `changed`. False, with nothing shown, when the surface can no
    // longer take frames. Throws DriverError when SDL fails to take the frame.
    bool Present(const FrameView& frame, std::span<const Rect> changed, bool all);

    // The part of the window the screen shows (window coordinates; empty for all of it): frames
    // are placed in it, whatever size the window claims.
    void SetShownArea(const Rect& area) { area_ = area; }

    // Bytes of pixels sent to the display server so far, for the benchmarks.
    std::uint64_t BytesSent() const { return bytesSent_; }

  private:
    bool PresentImage(const FrameView& frame, std::span<const Rect> changed, bool all);
    void Count(std::span<const Rect> drawn, const ScalerTarget& target);

    SDL_Window* window_;
    PixelFormat format_;
    Scaler scaler_;
    const SDL_Surface* surface_ = nullptr;  // the one the scaler was set up for
    Rect area_;
    // Where SDL makes no window surface (a 30-bit X screen).
    x11::WindowImage image_;
    bool ownImage_ = false;
    std::uint64_t bytesSent_ = 0;
};

}  // namespace platform::sdl
