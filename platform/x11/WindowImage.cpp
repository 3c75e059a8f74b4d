/*
 * Keeps the picture of a window in memory the program can draw into and sends rectangles of it to
 * the X server. The constructor tries a shared memory segment through MakeShared and falls back to
 * an ordinary image whose pixels Xlib copies to the server. Target describes that memory to a
 * scaler. Put picks the request that fits shared_, as the destructor picks the way to let go.
 */
#include "platform/x11/WindowImage.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdlib>
#include <string>

#include "platform/DriverError.h"

namespace platform::x11 {

namespace {

constexpr int kHostByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// True for a mask 8 or 10 bits wide without gaps: 0xFF0000 shifts down by 16 to 0xFF, while 0xF800
// gives 0x1F and fails. A zero mask is kept apart, as shifting by the full width is undefined.
bool Channel(unsigned long mask) {
    const unsigned long bits = mask != 0 ? mask >> std::countr_zero(mask) : 0;
    return bits == 0xFF || bits == 0x3FF;
}

// Where the attach is refused (a server on another machine), and nothing else.
bool attachRefused = false;
int OnAttachRefused(::Display*, XErrorEvent*) {
    attachRefused = true;
    return 0;
}

}  // namespace

WindowImage::WindowImage(::Display* x, Visual* visual, int depth, int width, int height, bool share)
    : x_(x) {
    // Shared memory holds the server's byte order; ours is the host's.
    if (share && ImageByteOrder(x) == kHostByteOrder && MakeShared(visual, depth, width, height))
        return;
    image_ = XCreateImage(x, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image_)
        throw DriverError("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                          " image of the window");
    // Xlib swaps the bytes on the way where the server's order is another.
    image_->byte_order = kHostByteOrder;
    // Allocated after XCreateImage, which works out bytes_per_line. It comes from calloc since
    // XDestroyImage releases it with free.
    image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line),
                                                  static_cast<std::size_t>(height)));
    if (!image_->data) {
        XDestroyImage(image_);
        throw DriverError("out of memory for the window's image");
    }
}

bool WindowImage::MakeShared(Visual* visual, int depth, int width, int height) {
    if (!XShmQueryExtension(x_)) return false;
    image_ = XShmCreateImage(x_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_) return false;
    const auto bytes =
        static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height);
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid >= 0) {
        segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        if (segment_.shmaddr != reinterpret_cast<char*>(-1)) {
            image_->data = segment_.shmaddr;
            segment_.readOnly = False;
            // A server on another machine refuses the segment. Whatever was refused before
            // goes to the handler in place first, so the one refusal seen is the attach's.
            XSync(x_, False);
            attachRefused = false;
            const XErrorHandler before = XSetErrorHandler(OnAttachRefused);
            XShmAttach(x_, &segment_);
            // XShmAttach merely queues a request; this round trip brings a refusal in while
            // OnAttachRefused is still the handler.
            XSync(x_, False);
            XSetErrorHandler(before);
            // Gone from the system once both sides let go of it.
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            if (!attachRefused) {
                shared_ = true;
                return true;
            }
            shmdt(segment_.shmaddr);
        } else {
            shmctl(segment_.shmid, IPC_RMID, nullptr);
        }
    }
    // The segment is not the image's to free, so the pointer is cleared first. The fields are then
    // reset for the constructor's ordinary image.
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    segment_ = {};
    return false;
}

WindowImage::~WindowImage() {
    if (shared_) {
        // The server lets go before the memory is unmapped here: XSync waits until it has handled
        // the detach and the puts before it.
        XShmDetach(x_, &segment_);
        XSync(x_, False);
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(segment_.shmaddr);
        return;
    }
    XDestroyImage(image_);  // frees the data too
}

ScalerTarget WindowImage::Target(const PixelFormat& format) const {
    // 0 bytes per pixel stays when neither layout below fits. 16 bits need the very masks of
    // format; 32 bits take channels of 8 or 10 bits and pass their masks on in wide.
    ScalerTarget t{image_->data, image_->bytes_per_line, image_->width, image_->height, 0, {}};
    if (image_->bits_per_pixel == 16 && image_->red_mask == format.redMask &&
        image_->green_mask == format.greenMask && image_->blue_mask == format.blueMask)
        t.bytesPerPixel = 2;
    if (image_->bits_per_pixel == 32 && Channel(image_->red_mask) && Channel(image_->green_mask) &&
        Channel(image_->blue_mask)) {
        t.bytesPerPixel = 4;
        t.wide = {static_cast<std::uint32_t>(image_->red_mask),
                  static_cast<std::uint32_t>(image_->green_mask),
                  static_cast<std::uint32_t>(image_->blue_mask)};
    }
    return t;
}

// Source and target positions are the same, so image and window coordinates agree; nothing is
// clipped here.
void WindowImage::Put(Drawable drawable, GC gc, std::span<const Rect> rects) {
    for (const Rect& r : rects) {
        const auto w = static_cast<unsigned>(r.Width()), h = static_cast<unsigned>(r.Height());
        if (shared_)
            XShmPutImage(x_, drawable, gc, image_, r.left, r.top, r.left, r.top, w, h, False);
        else
            XPutImage(x_, drawable, gc, image_, r.left, r.top, r.left, r.top, w, h);
    }
}

}  // namespace platform::x11
