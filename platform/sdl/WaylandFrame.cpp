/*
 * Fits a frame of 16-bit pixels into a buffer of 32-bit ones, centred, its aspect kept and zeroed
 * bars around it. Place works out the picture's rectangle; a Scaler built on it tabulates the
 * frame column and row behind each picture cell, and Draw widens just the cells ToBuffer finds for
 * a changed rectangle. ToBuffer has to round to match those tables, or changed cells would keep
 * old pixels.
 */
#include "platform/sdl/WaylandFrame.h"

#include <algorithm>
#include <cstring>

namespace platform::sdl::wayland {

namespace {

// The first of the `to` cells that shows cell `at` of `from` or a later one, when `from`
// cells are spread over `to` cells by nearest neighbour (cell c shows c * from / to).
int FirstShowing(int at, int from, int to) {
    // Rounds up where the tables round down. With 2 cells spread over 3, cell 1 gives (3 + 1) / 2
    // = 2: cell 2 shows 2 * 2 / 3 = 1, while cell 1 still shows 0.
    const auto n = static_cast<std::int64_t>(at) * to;
    return static_cast<int>((n + from - 1) / from);
}

bool IsEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// A rectangle wholly outside comes back with its edges crossed, which IsEmpty catches.
Rect Clip(const Rect& r, int width, int height) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
            std::min(r.bottom, height)};
}

}  // namespace

Placement Place(int frameW, int frameH, int bufferW, int bufferH) {
    Placement p{frameW, frameH, bufferW, bufferH, {}};
    if (frameW <= 0 || frameH <= 0 || bufferW <= 0 || bufferH <= 0) return p;
    // The side that runs out first sets the scale; the other is cut to the frame's aspect.
    int w = bufferW, h = bufferH;
    // Aspects compared by cross-multiplying, in 64 bits against overflow. For 640 x 480 in 1920 x
    // 1080, 921600 exceeds 691200, so the height rules: w = 1080 * 640 / 480 = 1440, and the
    // picture spans columns 240 to 1680.
    if (static_cast<std::int64_t>(bufferW) * frameH <= static_cast<std::int64_t>(bufferH) * frameW)
        h = static_cast<int>(static_cast<std::int64_t>(bufferW) * frameH / frameW);
    else
        w = static_cast<int>(static_cast<std::int64_t>(bufferH) * frameW / frameH);
    const int left = (bufferW - w) / 2, top = (bufferH - h) / 2;
    p.picture = {left, top, left + w, top + h};
    return p;
}

Rect ToBuffer(const Placement& p, const Rect& r) {
    const Rect in = Clip(r, p.frameW, p.frameH);
    const int w = p.picture.right - p.picture.left, h = p.picture.bottom - p.picture.top;
    if (IsEmpty(in) || w <= 0 || h <= 0) return {};
    // Right and bottom edges go through the same rounding as left and top, so neighbouring frame
    // rectangles meet in the buffer without gap or overlap.
    const Rect out{p.picture.left + FirstShowing(in.left, p.frameW, w),
                   p.picture.top + FirstShowing(in.top, p.frameH, h),
                   p.picture.left + FirstShowing(in.right, p.frameW, w),
                   p.picture.top + FirstShowing(in.bottom, p.frameH, h)};
    // Shrunk below the frame's size, a narrow change may fall between two sampled cells.
    return IsEmpty(out) ? Rect{} : out;
}

void Damage::Add(const Rect& r) {
    // An empty rectangle would use up a slot and could stretch the bounding box.
    if (whole_ || IsEmpty(r)) return;
    if (count_ < kCapacity) {
        rects_[count_++] = r;
        return;
    }
    Rect& all = rects_[0];
    for (std::size_t i = 1; i < count_; ++i) {
        all.left = std::min(all.left, rects_[i].left);
        all.top = std::min(all.top, rects_[i].top);
        all.right = std::max(all.right, rects_[i].right);
        all.bottom = std::max(all.bottom, rects_[i].bottom);
    }
    all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
           std::max(all.bottom, r.bottom)};
    count_ = 1;
}

Scaler::Scaler(const Placement& placement, const PixelFormat& from, const Format32& to)
    : placement_(placement), widen_(from, to) {
    const Rect& pic = placement.picture;
    const int w = pic.right - pic.left, h = pic.bottom - pic.top;
    // Indexed from the picture's corner, not the buffer's; an empty picture leaves both tables
    // empty.
    column_.resize(static_cast<std::size_t>(std::max(w, 0)));
    row_.resize(static_cast<std::size_t>(std::max(h, 0)));
    for (int c = 0; c < w; ++c)
        column_[static_cast<std::size_t>(c)] =
            static_cast<int>(static_cast<std::int64_t>(c) * placement.frameW / w);
    for (int r = 0; r < h; ++r)
        row_[static_cast<std::size_t>(r)] =
            static_cast<int>(static_cast<std::int64_t>(r) * placement.frameH / h);
}

void Scaler::DrawWhole(std::uint32_t* buffer, int stride, const FrameView& frame) const {
    const Placement& p = placement_;
    const Rect& pic = p.picture;
    const auto rowPixels = static_cast<std::size_t>(p.bufferW);
    for (int y = 0; y < p.bufferH; ++y) {
        // The stride counts pixels, not bytes.
        std::uint32_t* line = buffer + static_cast<std::ptrdiff_t>(y) * stride;
        if (y < pic.top || y >= pic.bottom) {
            std::memset(line, 0, rowPixels * sizeof(std::uint32_t));
            continue;
        }
        std::memset(line, 0, static_cast<std::size_t>(pic.left) * sizeof(std::uint32_t));
        std::memset(line + pic.right, 0,
                    static_cast<std::size_t>(p.bufferW - pic.right) * sizeof(std::uint32_t));
    }
    // The picture itself was not zeroed above, because this call overwrites all of it.
    Draw(buffer, stride, frame, {0, 0, p.frameW, p.frameH});
}

void Scaler::Draw(std::uint32_t* buffer, int stride, const FrameView& frame, const Rect& r) const {
    const Rect out = ToBuffer(placement_, r);
    if (IsEmpty(out)) return;
    const Rect& pic = placement_.picture;
    const std::size_t width = static_cast<std::size_t>(out.right - out.left);
    const int* columns = column_.data() + (out.left - pic.left);
    int drawnRow = -1;
    const std::uint32_t* drawn = nullptr;
    for (int y = out.top; y < out.bottom; ++y) {
        std::uint32_t* dst = buffer + static_cast<std::ptrdiff_t>(y) * stride + out.left;
        const int from = row_[static_cast<std::size_t>(y - pic.top)];
        // Only a row drawn in this same call, over the same columns, is copied. With 480 frame
        // rows on 1080, buffer rows 0 to 2 all show row 0, so two of the three are copies.
        if (from == drawnRow) {
            // A frame row shown on several buffer rows is widened once.
            std::memcpy(dst, drawn, width * sizeof(std::uint32_t));
            continue;
        }
        const std::uint16_t* src = frame.pixels + static_cast<std::ptrdiff_t>(from) * frame.pitch;
        for (std::size_t x = 0; x < width; ++x) dst[x] = widen_(src[columns[x]]);
        drawnRow = from;
        drawn = dst;
    }
}

}  // namespace platform::sdl::wayland
