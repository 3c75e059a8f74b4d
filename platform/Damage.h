// Changed rectangles merged into a bounded list: a few separate ones, their bounding box once
// there are more than fit, or simply "all of it".
#pragma once

#include <cstddef>
#include <span>

#include "platform/Rect.h"

namespace platform {

class Damage {
  public:
    static constexpr std::size_t kCapacity = 16;

    // An empty rectangle adds nothing.
    void Add(const Rect& r);
    void AddWhole() { whole_ = true; }
    void Clear() {
        count_ = 0;
        whole_ = false;
    }
    bool Whole() const { return whole_; }
    bool Empty() const { return !whole_ && count_ == 0; }
    // The separate rectangles (none when Whole).
    std::span<const Rect> Rects() const { return {rects_, whole_ ? 0 : count_}; }

  private:
    Rect rects_[kCapacity] = {};
    std::size_t count_ = 0;
    bool whole_ = false;
};

// The bounding box of `rects`, each clipped to `bounds` first.
Rect BoundingBox(std::span<const Rect> rects, const Rect& bounds);

}  // namespace platform
