// The window's pixels in an image of our own (platform/x11/WindowImage.h), sent with
// XPutImage: for X screens whose window surface SDL cannot make (at 30 bits it knows no pixel
// format for the visual), so that they too are drawn by the scaler and not by an OpenGL
// renderer.
#pragma once

#include <memory>
#include <span>

#include "platform/Scaler.h"

struct SDL_Window;
struct _XDisplay;

namespace platform::x11 {
class WindowImage;
}

namespace platform::sdl::x11 {

class WindowImage {
  public:
    WindowImage();
    ~WindowImage();
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    // Takes `window` if it is on X11 with a TrueColor or DirectColor visual of 32 bits a pixel and
    // 8-bit or 10-bit channels; false otherwise.
    bool Take(SDL_Window* window);
    // The image as the scaler's target for frames in `format`, at the window's size now;
    // allocates only when that changed. Throws DriverError when there is no memory for it.
    ScalerTarget Target(const PixelFormat& format);
    // Sends the rectangles of the image to the window (after a Target that gave pixels).
    void Send(std::span<const Rect> rects);

  private:
    SDL_Window* window_ = nullptr;
    _XDisplay* display_ = nullptr;
    unsigned long xWindow_ = 0;
    void* visual_ = nullptr;
    int depth_ = 0;
    void* gc_ = nullptr;  // the screen's own: nothing to free once SDL has closed the display
    std::unique_ptr<platform::x11::WindowImage> image_;
};

}  // namespace platform::sdl::x11
