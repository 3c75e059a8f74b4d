/*
 * Gathers changed areas in a fixed array, giving up precision for room when it fills.
 */
#include "platform/Damage.h"

namespace platform {

void Damage::Add(const Rect& r) {
    if (whole_ || r.Empty()) return;
    if (count_ < kCapacity) {
        rects_[count_++] = r;
        return;
    }
    // A 17th rectangle folds everything into slot 0; the next goes into slot 1.
    Rect all = r;
    for (std::size_t i = 0; i < count_; ++i) all = Union(all, rects_[i]);
    rects_[0] = all;
    count_ = 1;
}

Rect BoundingBox(std::span<const Rect> rects, const Rect& bounds) {
    Rect box;
    for (const Rect& r : rects) box = Union(box, Clip(r, bounds));
    return box;
}

}  // namespace platform
