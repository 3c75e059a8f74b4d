/*
 * Scales 16-bit frames onto a target through index tables worked out beforehand. Configure
 * computes the placement and fills the tables; DrawAll and Draw both paint through DrawRect, and
 * ToTarget reads the same tables to tell which target rectangle a frame rectangle lands on.
 * Configure must have run for the same frame size and target layout first, since the draws take
 * sizes and pixel width from it, and only memory and pitch from the target they are given. The
 * returned spans point into out_, so they hold only until the next draw.
 */
#include "platform/Scaler.h"

#include <algorithm>
#include <cstring>

#include "platform/Damage.h"
#include "platform/Placement.h"

namespace platform {

namespace {

// Target index -> source index over `to` targets showing `from` sources, sampled at the
// centre of each target pixel; and source index -> its first target index.
void Map(int from, int to, std::vector<int>& source, std::vector<int>& first) {
    source.resize(static_cast<std::size_t>(to));
    // The extra entry, first[from] = to, gives an exclusive right or bottom edge a target position
    // too. With `to` 0 all entries are 0, so ToTarget gives only empty rectangles.
    first.assign(static_cast<std::size_t>(from) + 1, to);
    // Walking down lets the lowest target of each source write last. Two sources on five targets
    // give source 0 0 1 1 1 and first 0 2 5.
    for (int d = to - 1; d >= 0; --d) {
        const int s = static_cast<int>((2 * std::int64_t{d} + 1) * from / (2 * std::int64_t{to}));
        source[static_cast<std::size_t>(d)] = s;
        first[static_cast<std::size_t>(s)] = d;
    }
    // A source no target shows (only when shrinking) starts where the next one does.
    for (int s = from - 1; s >= 0; --s)
        first[static_cast<std::size_t>(s)] =
            std::min(first[static_cast<std::size_t>(s)], first[static_cast<std::size_t>(s) + 1]);
}

template <class Pixel>
Pixel* Row(const ScalerTarget& t, int y) {
    // The pitch is in bytes, so the row is found on a byte pointer before the cast to Pixel.
    return reinterpret_cast<Pixel*>(static_cast<std::uint8_t*>(t.pixels) +
                                    static_cast<std::ptrdiff_t>(y) * t.pitchBytes);
}

}  // namespace

void Scaler::Configure(int frameWidth, int frameHeight, const PixelFormat& from,
                       const ScalerTarget& target) {
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    targetWidth_ = target.width;
    targetHeight_ = target.height;
    bytesPerPixel_ = target.bytesPerPixel;
    wideMasks_[0] = target.wide.redMask;
    wideMasks_[1] = target.wide.greenMask;
    wideMasks_[2] = target.wide.blueMask;
    if (bytesPerPixel_ == 4) widen_ = Widener(from, target.wide);
    placement_ = PlaceFrame(frameWidth, frameHeight, target.width, target.height);
    const int w = placement_.Width(), h = placement_.Height();
    // Bars do not matter here: 640x480 on an 800x480 target is unscaled too, and DrawRect can then
    // move whole rows without the index tables.
    unscaled_ = w == frameWidth && h == frameHeight;
    Map(frameWidth, w, sourceX_, firstX_);
    Map(frameHeight, h, sourceY_, firstY_);
}

bool Scaler::Fits(int frameWidth, int frameHeight, const ScalerTarget& target) const {
    // Pixels and pitch are not compared, because each draw takes them from its own target; the
    // masks count only at 4 bytes a pixel, where widen_ was built from them.
    return frameWidth == frameWidth_ && frameHeight == frameHeight_ &&
           target.width == targetWidth_ && target.height == targetHeight_ &&
           target.bytesPerPixel == bytesPerPixel_ &&
           (bytesPerPixel_ != 4 ||
            (target.wide.redMask == wideMasks_[0] && target.wide.greenMask == wideMasks_[1] &&
             target.wide.blueMask == wideMasks_[2]));
}

// `r` must lie within the frame. Its right and bottom may equal the frame's size, which the
// tables' extra entry covers.
Rect Scaler::ToTarget(const Rect& r) const {
    return {placement_.left + firstX_[static_cast<std::size_t>(r.left)],
            placement_.top + firstY_[static_cast<std::size_t>(r.top)],
            placement_.left + firstX_[static_cast<std::size_t>(r.right)],
            placement_.top + firstY_[static_cast<std::size_t>(r.bottom)]};
}

std::span<const Rect> Scaler::DrawAll(const FrameView& frame, const ScalerTarget& target) {
    const Rect& p = placement_;
    const auto barBytes = [&](int from, int to) {
        return static_cast<std::size_t>(to - from) * static_cast<std::size_t>(bytesPerPixel_);
    };
    auto* base = static_cast<std::uint8_t*>(target.pixels);
    for (int y = 0; y < targetHeight_; ++y) {
        std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * target.pitchBytes;
        // Rows above and below the placement are cleared whole, the others only beside it, as
        // DrawRect fills the middle afterwards.
        if (y < p.top || y >= p.bottom) {
            std::memset(row, 0, barBytes(0, targetWidth_));
            continue;
        }
        std::memset(row, 0, barBytes(0, p.left));
        std::memset(row + barBytes(0, p.right), 0, barBytes(p.right, targetWidth_));
    }
    DrawRect(frame, {0, 0, frameWidth_, frameHeight_}, target);
    out_[0] = {0, 0, targetWidth_, targetHeight_};
    return {out_, 1};
}

std::span<const Rect> Scaler::Draw(const FrameView& frame, std::span<const Rect> changed,
                                   const ScalerTarget& target) {
    std::size_t count = 0;
    const Rect bounds{0, 0, frameWidth_, frameHeight_};
    const auto add = [&](const Rect& r) {
        if (r.Empty()) return;
        DrawRect(frame, r, target);
        const Rect t = ToTarget(r);
        // When shrinking, a rectangle may hold no sampled pixel and so land on nothing: four
        // columns on two targets sample columns 1 and 3, and a change in column 0 alone maps to an
        // empty rectangle.
        if (!t.Empty()) out_[count++] = t;
    };
    // Each changed rectangle adds at most one entry to out_, which has room for kMaxRects; a
    // longer list is merged so that it cannot run past the end.
    if (changed.size() <= kMaxRects) {
        for (const Rect& r : changed) add(Clip(r, bounds));
    } else {
        add(BoundingBox(changed, bounds));
    }
    return {out_, count};
}

void Scaler::DrawRect(const FrameView& frame, const Rect& r, const ScalerTarget& target) {
    const Rect t = ToTarget(r);
    const int ox = placement_.left, oy = placement_.top;
    const auto src = [&](int y) {
        return frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    };
    // Placement and frame have the same size here, so frame row y is target row oy + y and
    // neighbouring pixels stay neighbours.
    if (unscaled_) {
        for (int y = r.top; y < r.bottom; ++y) {
            if (bytesPerPixel_ == 4)
                widen_.Row(Row<std::uint32_t>(target, oy + y) + ox + r.left, src(y) + r.left,
                           r.right - r.left);
            else
                std::memcpy(Row<std::uint16_t>(target, oy + y) + ox + r.left, src(y) + r.left,
                            static_cast<std::size_t>(r.right - r.left) * 2);
        }
        return;
    }
    const int* sx = sourceX_.data() - ox;
    const std::size_t rowBytes =
        static_cast<std::size_t>(t.right - t.left) * static_cast<std::size_t>(bytesPerPixel_);
    // No frame row is -1, so the first row of each rectangle is made from the frame and not copied
    // from the target row above, which lies outside the rectangle and may show something else.
    int lastSource = -1;
    for (int y = t.top; y < t.bottom; ++y) {
        const int sy = sourceY_[static_cast<std::size_t>(y - oy)];
        if (sy == lastSource) {
            // A row shown again below itself: copy the one just made.
            std::memcpy(Row<std::uint8_t>(target, y) + t.left * bytesPerPixel_,
                        Row<std::uint8_t>(target, y - 1) + t.left * bytesPerPixel_, rowBytes);
            continue;
        }
        lastSource = sy;
        const std::uint16_t* s = src(sy);
        if (bytesPerPixel_ == 4) {
            std::uint32_t* d = Row<std::uint32_t>(target, y);
            for (int x = t.left; x < t.right; ++x) d[x] = widen_(s[sx[x]]);
        } else {
            std::uint16_t* d = Row<std::uint16_t>(target, y);
            for (int x = t.left; x < t.right; ++x) d[x] = s[sx[x]];
        }
    }
}

}  // namespace platform
