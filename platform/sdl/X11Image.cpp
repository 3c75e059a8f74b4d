#include "platform/sdl/X11Image.h"

#include <SDL.h>
#include <SDL_syswm.h>  // last: on X11 it brings Xlib's macros (None, Bool, ...) along

#include "platform/x11/WindowImage.h"

namespace platform::sdl::x11 {

WindowImage::WindowImage() = default;
WindowImage::~WindowImage() = default;

bool WindowImage::Take(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
        return false;
    const Visual* v = attributes.visual;
    // SDL takes a DirectColor visual where there is one, with linear ramps in its colour map.
    if (!v || (v->c_class != TrueColor && v->c_class != DirectColor)) return false;
    window_ = window;
    display_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = DefaultGC(display_, XScreenNumberOfScreen(attributes.screen));
    // Only a 32-bit image with channels the scaler widens to is of use here.
    if (Target(kRgb565).bytesPerPixel == 4) return true;
    image_.reset();
    window_ = nullptr;
    return false;
}

ScalerTarget WindowImage::Target(const PixelFormat& format) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width <= 0 || height <= 0) return {};
    // Not shared: Send only flushes, and the next frame is drawn while the server may still
    // be reading.
    if (!image_ || image_->Width() != width || image_->Height() != height)
        image_ = std::make_unique<platform::x11::WindowImage>(
            display_, static_cast<Visual*>(visual_), depth_, width, height, false);
    return image_->Target(format);
}

void WindowImage::Send(std::span<const Rect> rects) {
    if (!image_) return;
    image_->Put(xWindow_, static_cast<GC>(gc_), rects);
    XFlush(display_);
}

}  // namespace platform::sdl::x11
