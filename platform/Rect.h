// The one rectangle type: frames, windows and changed areas. Right and bottom are exclusive,
// so a rectangle with no width or no height covers nothing, wherever it lies.
#pragma once

#include <algorithm>

namespace platform {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The part of `r` inside `bounds`; nothing in common gives the empty Rect{}.
inline Rect Clip(const Rect& r, const Rect& bounds) {
    const Rect c{std::max(r.left, bounds.left), std::max(r.top, bounds.top),
                 std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)};
    return c.Empty() ? Rect{} : c;
}

// The part of `r` inside a width x height area at the origin.
inline Rect Clip(const Rect& r, int width, int height) {
    return Clip(r, Rect{0, 0, width, height});
}

// The smallest rectangle covering both; an empty one adds nothing.
inline Rect Union(const Rect& a, const Rect& b) {
    if (a.Empty()) return b.Empty() ? Rect{} : b;
    if (b.Empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace platform
