// A window's picture on our side: an XImage of the window's size and depth, in memory the X
// server shares (MIT-SHM) where asked and it can, else in our own, sent with XPutImage. The
// scaler draws frames into it.
#pragma once

#include <span>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "platform/Rect.h"
#include "platform/Scaler.h"

namespace platform::x11 {

class WindowImage {
  public:
    // Throws DriverError when there is no memory for it. `share`: try MIT-SHM first; the
    // caller then waits for the server (XSync) after a Put before it draws into the image
    // again.
    WindowImage(::Display* x, Visual* visual, int depth, int width, int height, bool share);
    ~WindowImage();
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    int Width() const { return image_->width; }
    int Height() const { return image_->height; }
    // The image as the scaler's target for frames in `format`: 2 bytes a pixel in that
    // format, or 4 with 8-bit or 10-bit channels; bytesPerPixel 0 when its layout is neither.
    ScalerTarget Target(const PixelFormat& format) const;
    // Sends `rects` of the image to the same place in `drawable`.
    void Put(Drawable drawable, GC gc, std::span<const Rect> rects);

  private:
    bool MakeShared(Visual* visual, int depth, int width, int height);

    ::Display* x_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool shared_ = false;
};

}  // namespace platform::x11
