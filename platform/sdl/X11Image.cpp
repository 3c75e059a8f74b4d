/*
 * Lets the scaler draw into ordinary memory that is then copied to an X window. Take checks the
 * window's visual and keeps its X handles; Target makes an XImage over pixels_ at the window's
 * present size; Send copies rectangles of it across. Take must have succeeded before Target is
 * called.
 */
#include "platform/sdl/X11Image.h"

#include <bit>

#include <SDL.h>
#include <SDL_syswm.h>  // last: on X11 it brings Xlib's macros (None, Bool, ...) along
#include <X11/Xutil.h>

namespace platform::sdl::x11 {

namespace {

// Shifts the mask down to bit 0 and compares: 0x3FF00000 becomes 0x3FF and passes, 0xF800 becomes
// 0x1F and fails, as does an empty mask.
bool Channel(unsigned long mask) {
    const unsigned long bits = mask != 0 ? mask >> std::countr_zero(mask) : 0;
    return bits == 0xFF || bits == 0x3FF;
}

}  // namespace

WindowImage::~WindowImage() {
    // The pixels are ours: XDestroyImage would free them.
    if (image_) {
        image_->data = nullptr;
        XDestroyImage(image_);
    }
}

bool WindowImage::Take(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
        return false;
    const Visual* v = attributes.visual;
    int formats = 0, bitsPerPixel = 0;
    // Depth does not tell the storage size: pixels of depth 24 or 30 commonly take 32 bits. With
    // no matching format bitsPerPixel stays 0 and the window is refused.
    if (XPixmapFormatValues* f = XListPixmapFormats(info.info.x11.display, &formats)) {
        for (int i = 0; i < formats; ++i)
            if (f[i].depth == attributes.depth) bitsPerPixel = f[i].bits_per_pixel;
        XFree(f);
    }
    // SDL takes a DirectColor visual where there is one, with linear ramps in its colour map.
    if (!v || (v->c_class != TrueColor && v->c_class != DirectColor) || bitsPerPixel != 32 ||
        !Channel(v->red_mask) || !Channel(v->green_mask) || !Channel(v->blue_mask))
        return false;
    window_ = window;
    display_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = DefaultGC(display_, XScreenNumberOfScreen(attributes.screen));
    wide_ = {static_cast<std::uint32_t>(v->red_mask), static_cast<std::uint32_t>(v->green_mask),
             static_cast<std::uint32_t>(v->blue_mask)};
    return true;
}

ScalerTarget WindowImage::Target() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (!image_ || image_->width != width || image_->height != height) {
        if (image_) {
            // Detached first, since XDestroyImage would free memory the vector owns. The old image
            // must go before assign, which may move the pixels it points to.
            image_->data = nullptr;
            XDestroyImage(image_);
            image_ = nullptr;
        }
        // An empty target tells the caller there is nothing to draw into; image_ is null by now,
        // so Send does nothing either.
        if (width <= 0 || height <= 0) return {};
        pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        image_ = XCreateImage(display_, static_cast<Visual*>(visual_),
                              static_cast<unsigned>(depth_), ZPixmap, 0,
                              reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 32, width * 4);
        if (!image_) return {};
    }
    return {pixels_.data(), width * 4, width, height, 4, wide_};
}

void WindowImage::Send(std::span<const Rect> rects) {
    if (!image_) return;
    for (const Rect& r : rects)
        XPutImage(display_, xWindow_, static_cast<GC>(gc_), image_, r.left, r.top, r.left, r.top,
                  static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
    // XPutImage just queues requests; this sends them without waiting for the server.
    XFlush(display_);
}

}  // namespace platform::sdl::x11
