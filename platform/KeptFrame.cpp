/*
 * Copies changed rectangles, or a whole frame, between 16-bit pixel buffers, and keeps one frame
 * that way, in its own vector or in memory lent by the caller. Reserve for a new size and Use both
 * leave no frame held and the next draw whole. Keep then fills the buffer completely before it
 * relies on partial copies.
 */
#include "platform/KeptFrame.h"

#include <cstring>

namespace platform {

void CopyRects(const FrameView& from, std::uint16_t* to, int toPitch, std::span<const Rect> changed,
               bool all) {
    const auto copy = [&](const Rect& r) {
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(to + static_cast<std::ptrdiff_t>(y) * toPitch + r.left,
                        from.pixels + static_cast<std::ptrdiff_t>(y) * from.pitch + r.left,
                        static_cast<std::size_t>(r.Width()) * sizeof(std::uint16_t));
    };
    if (all) {
        copy({0, 0, from.width, from.height});
        return;
    }
    // The rest is as the frame before left it.
    for (const Rect& r : changed)
        if (const Rect c = Clip(r, from.width, from.height); !c.Empty()) copy(c);
}

void KeptFrame::Reserve(int width, int height) {
    // The pointer test makes a call after Use switch back to own_ even at the same size; a call
    // that changes nothing leaves the held frame alone.
    if (pixels_ == own_.data() && width == width_ && height == height_) return;
    own_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    Use(own_.data(), width, width, height);
}

void KeptFrame::Use(std::uint16_t* pixels, int pitch, int width, int height) {
    pixels_ = pixels;
    pitch_ = pitch;
    width_ = width;
    height_ = height;
    holds_ = false;
    wholeNext_ = true;
}

void KeptFrame::Keep(const FrameView& frame, std::span<const Rect> changed, bool all) {
    if (frame.width != width_ || frame.height != height_) Reserve(frame.width, frame.height);
    // Reserve clears holds_, so a frame of a new size is copied whole even when `all` is false; a
    // partial copy would leave zeros around the changed parts.
    CopyRects(frame, pixels_, pitch_, changed, all || !holds_);
    holds_ = true;
}

void KeptFrame::KeepBlack() {
    for (int y = 0; y < height_; ++y)
        std::memset(pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_, 0,
                    static_cast<std::size_t>(width_) * sizeof(std::uint16_t));
    holds_ = true;
}

}  // namespace platform
