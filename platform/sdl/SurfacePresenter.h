// Frames copied row by row into the window's own 16-bit surface. On a 16-bit display that
// surface is the system's framebuffer for the window, so nothing converts or scales.
#pragma once

#include "platform/Display.h"

struct SDL_Window;

namespace platform::sdl {

class SurfacePresenter {
  public:
    SurfacePresenter(SDL_Window* window, const PixelFormat& format)
        : window_(window), format_(format) {}

    // Whether the window's surface is width x height in the frames' format. Asking makes
    // the surface, so the window's size and depth are looked at first.
    bool Fits(int width, int height) const;

    // Copies the frame in and shows it. False, with nothing shown, when the surface no longer
    // has the frame's shape. Throws DriverError when SDL fails to take the frame.
    bool Present(const FrameView& frame);

  private:
    SDL_Window* window_;
    PixelFormat format_;
};

}  // namespace platform::sdl
