// The window's picture on our side: an XImage of the window's size and depth, in memory the
// X server shares (MIT-SHM) where it can, else in our own, sent with XPutImage.
#pragma once

#include <span>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "platform/Rect.h"
#include "platform/Scaler.h"

namespace platform::givenwindow {

class Image {
  public:
    // Throws DriverError when there is no memory for it. `share`: try MIT-SHM first.
    Image(::Display* x, Visual* visual, int depth, int width, int height, bool share);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The image as the scaler's target for frames in `format`; bytesPerPixel 0 when its
    // layout is none the scaler draws.
    ScalerTarget Target(const PixelFormat& format) const;
    // Sends `rects` of the image to the same place in `drawable`. Asynchronous: the caller
    // syncs before the image is drawn into again.
    void Put(Drawable drawable, GC gc, std::span<const Rect> rects);

  private:
    bool MakeShared(Visual* visual, int depth, int width, int height);

    ::Display* x_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool shared_ = false;
};

}  // namespace platform::givenwindow
