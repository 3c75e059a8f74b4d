/*
 * Fits a frame into a target by comparing the two aspect ratios, shortening the side with room to
 * spare and centring the result; Bars then cuts what is left uncovered into strips.
 */
#include "platform/Placement.h"

#include <cstdint>

namespace platform {

Rect PlaceFrame(int frameWidth, int frameHeight, int targetWidth, int targetHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return {};
    // Compared as products, so that no rounding decides which side is the limit.
    const std::int64_t wide = std::int64_t{targetWidth} * frameHeight;
    const std::int64_t tall = std::int64_t{targetHeight} * frameWidth;
    int w = targetWidth, h = targetHeight;
    // 640x480 in 1920x1080 compares 921600 with 691200, so w = 691200 / 480 = 1440 and left = 240.
    if (wide > tall)
        w = static_cast<int>(tall / frameHeight);
    else
        h = static_cast<int>(wide / frameWidth);
    const int left = (targetWidth - w) / 2, top = (targetHeight - h) / 2;
    return {left, top, left + w, top + h};
}

int Bars(const Rect& placed, int targetWidth, int targetHeight, std::array<Rect, 4>& bars) {
    int n = 0;
    const auto add = [&](const Rect& r) {
        if (!r.Empty()) bars[static_cast<std::size_t>(n++)] = r;
    };
    add({0, 0, targetWidth, placed.top});
    add({0, placed.bottom, targetWidth, targetHeight});
    // The side bars span only the placed rows, so they do not overlap the top and bottom ones.
    add({0, placed.top, placed.left, placed.bottom});
    add({placed.right, placed.top, targetWidth, placed.bottom});
    return n;
}

}  // namespace platform
