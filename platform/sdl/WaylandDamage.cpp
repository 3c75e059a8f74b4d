/*
 * Gathers changed rectangles separately up to kCapacity, then folds them and the newcomer into one
 * bounding box, which may cover unchanged pixels but loses no change.
 */
#include "platform/sdl/WaylandDamage.h"

#include <algorithm>

namespace platform::sdl::wayland {

namespace {

bool IsEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

void Damage::Add(const Rect& r) {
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
    // With a capacity of 16, the 17th rectangle leaves one box in slot 0 and room for 15 more.
    all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
           std::max(all.bottom, r.bottom)};
    count_ = 1;
}

}  // namespace platform::sdl::wayland
