// The window's pixels in memory of our own, sent with XPutImage: for X screens whose window
// surface SDL cannot make (at 30 bits it knows no pixel format for the visual), so that they
// too are drawn by the scaler and not by an OpenGL renderer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Scaler.h"

struct SDL_Window;
struct _XImage;
struct _XDisplay;

namespace platform::sdl::x11 {

class WindowImage {
  public:
    WindowImage() = default;
    ~WindowImage();
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    // Takes `window` if it is on X11 with a TrueColor or DirectColor visual of 32 bits a pixel and
    // 8-bit or 10-bit channels; false otherwise.
    bool Take(SDL_Window* window);
    // The image as the scaler's target, at the window's size now; allocates only when that
    // changed.
    ScalerTarget Target();
    // Sends the rectangles of the image to the window (after a Target that gave pixels).
    void Send(std::span<const Rect> rects);

  private:
    SDL_Window* window_ = nullptr;
    _XDisplay* display_ = nullptr;
    unsigned long xWindow_ = 0;
    void* visual_ = nullptr;
    int depth_ = 0;
    void* gc_ = nullptr;  // the screen's own: nothing to free once SDL has closed the display
    Format32 wide_;
    _XImage* image_ = nullptr;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace platform::sdl::x11
