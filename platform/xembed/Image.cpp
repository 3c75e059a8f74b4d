/*
 * Keeps a window's picture in an XImage and sends parts of it to the server. The constructor tries
 * a segment shared with the server and falls back to memory of its own, so a constructed object
 * has pixels behind image_. Target hands them to the scaler with their layout, and Put sends what
 * was drawn. shared_ records which memory was taken, and Put and the destructor branch on it.
 */
#include "platform/xembed/Image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdlib>
#include <string>

#include "platform/DriverError.h"
#include "platform/xembed/XErrors.h"

namespace platform::xembed {

namespace {

constexpr int kHostByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// 8 bits a channel, or 10 (a 30-bit screen): both are widened to.
bool WideChannel(unsigned long mask) {
    // Shifts the mask down to bit 0: 0xFF0000 has 16 trailing zeros and gives 0xFF. Zero is kept
    // apart, as its count is the type's full width and a shift by that is undefined.
    const unsigned long bits = mask != 0 ? mask >> std::countr_zero(mask) : 0;
    return bits == 0xFF || bits == 0x3FF;
}

}  // namespace

Image::Image(::Display* x, Visual* visual, int depth, int width, int height, bool share) : x_(x) {
    // Shared memory holds the server's byte order; ours is the host's.
    if (share && ImageByteOrder(x) == kHostByteOrder && MakeShared(visual, depth, width, height))
        return;
    // No data yet: a line length of 0 lets Xlib work out bytes_per_line, which the allocation
    // below needs.
    image_ = XCreateImage(x, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image_)
        throw DriverError("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                          " image of the window");
    // Xlib swaps the bytes on the way where the server's order is another.
    image_->byte_order = kHostByteOrder;
    image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line),
                                                  static_cast<std::size_t>(height)));
    if (!image_->data) {
        // A constructor that throws gets no destructor call, so the image is released here.
        XDestroyImage(image_);
        throw DriverError("out of memory for the window's image");
    }
}

bool Image::MakeShared(Visual* visual, int depth, int width, int height) {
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
            // A server on another machine refuses the segment. Made only when nothing else
            // is waiting to be refused, so the one refusal seen is the attach's.
            XShmAttach(x_, &segment_);
            // Waits for the server's answer, so a refusal has arrived before it is looked for.
            XSync(x_, False);
            const Refusal refused = TakeRefusal();
            // Gone from the system once both sides let go of it.
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            if (refused.code == 0) {
                shared_ = true;
                return true;
            }
            shmdt(segment_.shmaddr);
        } else {
            shmctl(segment_.shmid, IPC_RMID, nullptr);
        }
    }
    // The pixels were the segment's, so the image drops its pointer; the members then go back to
    // their starting state for the constructor's fallback.
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    segment_ = {};
    return false;
}

Image::~Image() {
    if (shared_) {
        // The server lets go first, and the sync waits for that and for Puts still queued, before
        // the memory is unmapped.
        XShmDetach(x_, &segment_);
        XSync(x_, False);
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(segment_.shmaddr);
        return;
    }
    XDestroyImage(image_);  // frees the data too
}

ScalerTarget Image::Target(const PixelFormat& format) const {
    ScalerTarget t{image_->data, image_->bytes_per_line, image_->width, image_->height, 0, {}};
    // 16-bit pixels need exactly the format's masks; 32-bit ones may have their channels in any
    // order, passed on in `wide`.
    if (image_->bits_per_pixel == 16 && image_->red_mask == format.redMask &&
        image_->green_mask == format.greenMask && image_->blue_mask == format.blueMask)
        t.bytesPerPixel = 2;
    if (image_->bits_per_pixel == 32 && WideChannel(image_->red_mask) &&
        WideChannel(image_->green_mask) && WideChannel(image_->blue_mask)) {
        t.bytesPerPixel = 4;
        t.wide = {static_cast<std::uint32_t>(image_->red_mask),
                  static_cast<std::uint32_t>(image_->green_mask),
                  static_cast<std::uint32_t>(image_->blue_mask)};
    }
    return t;
}

void Image::Put(Drawable drawable, GC gc, std::span<const Rect> rects) {
    for (const Rect& r : rects) {
        const auto w = static_cast<unsigned>(r.Width()), h = static_cast<unsigned>(r.Height());
        // The server reads the segment when it reaches the request, while XPutImage copies the
        // pixels into the request itself.
        if (shared_)
            XShmPutImage(x_, drawable, gc, image_, r.left, r.top, r.left, r.top, w, h, False);
        else
            XPutImage(x_, drawable, gc, image_, r.left, r.top, r.left, r.top, w, h);
    }
}

}  // namespace platform::xembed
