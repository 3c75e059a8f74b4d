#include "display/DrawnRecord.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace dx7::detail {

namespace {

// The bands of rows of `box` where `now` differs from `before`, each as narrow as its
// changes, put in `out` after its first `count`; past the last slot, bands merge into it.
// Returns the new count.
std::size_t BandsOfBox(const std::uint16_t* now, const std::uint16_t* before, int width,
                       const platform::Rect& box, ChangedRects& out, std::size_t count) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(box.right - box.left) * sizeof(std::uint16_t);
    const std::size_t first = count;
    for (int y = box.top; y < box.bottom; ++y) {
        const std::uint16_t* a = now + static_cast<std::ptrdiff_t>(y) * width;
        const std::uint16_t* b = before + static_cast<std::ptrdiff_t>(y) * width;
        if (std::memcmp(a + box.left, b + box.left, rowBytes) == 0) continue;
        int left = box.left, right = box.right;
        while (a[left] == b[left]) ++left;
        while (a[right - 1] == b[right - 1]) --right;
        platform::Rect* last = count ? &out[count - 1] : nullptr;
        // Bands of one box join when they touch; any band joins the last past the last slot.
        if (last && ((count > first && last->bottom == y) || count == out.size())) {
            *last = platform::Union(*last, {left, y, right, y + 1});
        } else {
            out[count++] = platform::Rect{left, y, right, y + 1};
        }
    }
    return count;
}

}  // namespace

void DrawnRecord::Filled(const platform::Rect& r, std::uint16_t colour) {
    if (r.left > 0 || r.top > 0 || r.right < width_ || r.bottom < height_) return Drew(r);
    shown_ = false;
    baseKnown_ = true;
    base_ = colour;
    drawnCount_ = 0;
}

void DrawnRecord::Drew(platform::Rect r) {
    shown_ = false;
    if (!baseKnown_) return;
    // Touching or overlapping boxes become one; past the last slot, boxes merge into it.
    for (std::size_t i = 0; i < drawnCount_; ++i) {
        const platform::Rect& b = drawn_[i];
        if (r.left <= b.right && b.left <= r.right && r.top <= b.bottom && b.top <= r.bottom) {
            r = platform::Union(r, b);
            drawn_[i] = drawn_[--drawnCount_];
            i = static_cast<std::size_t>(-1);
        }
    }
    if (drawnCount_ == drawn_.size()) r = platform::Union(r, drawn_[--drawnCount_]);
    drawn_[drawnCount_++] = r;
}

void DrawnRecord::Unknown() {
    shown_ = false;
    baseKnown_ = false;
    drawnCount_ = 0;
}

void DrawnRecord::SwapContents(DrawnRecord& other) {
    std::swap(baseKnown_, other.baseKnown_);
    std::swap(base_, other.base_);
    std::swap(drawn_, other.drawn_);
    std::swap(drawnCount_, other.drawnCount_);
}

std::span<const platform::Rect> ChangedBands(const DrawnRecord& nowRecord, const std::uint16_t* now,
                                             const DrawnRecord& beforeRecord,
                                             const std::uint16_t* before, ChangedRects& out) {
    const DrawnRecord& s = nowRecord;
    const DrawnRecord& b = beforeRecord;
    std::size_t count = 0;
    if (s.baseKnown_ && b.baseKnown_ && s.base_ == b.base_) {
        // Both are one fill colour with boxes drawn on top: they differ only within the boxes.
        std::array<platform::Rect, 2 * kMaxDrawnBoxes> boxes;
        std::size_t n = 0;
        for (const DrawnRecord* f : {&s, &b})
            for (std::size_t i = 0; i < f->drawnCount_; ++i)
                if (std::find(boxes.begin(), boxes.begin() + n, f->drawn_[i]) == boxes.begin() + n)
                    boxes[n++] = f->drawn_[i];
        for (std::size_t i = 0; i < n; ++i)
            count = BandsOfBox(now, before, s.width_, boxes[i], out, count);
    } else {
        count = BandsOfBox(now, before, s.width_, {0, 0, s.width_, s.height_}, out, 0);
    }
    return std::span<const platform::Rect>(out.data(), count);
}

}  // namespace dx7::detail
