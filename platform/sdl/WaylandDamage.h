// What the Wayland presenter still has to draw into each of its buffers, free of any
// protocol: the frame rectangles changed since the buffer was last drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Display.h"

namespace platform::sdl::wayland {

// Rectangles of the frame still to be drawn into one buffer: a few separate ones, merged into
// their bounding box once there are more than fit.
class Damage {
  public:
    static constexpr std::size_t kCapacity = 16;
    void Add(const Rect& r);
    void AddWhole() { whole_ = true; }
    void Clear() {
        count_ = 0;
        whole_ = false;
    }
    bool Whole() const { return whole_; }
    bool Empty() const { return !whole_ && count_ == 0; }
    std::span<const Rect> Rects() const { return {rects_, count_}; }

  private:
    Rect rects_[kCapacity] = {};
    std::size_t count_ = 0;
    bool whole_ = false;
};

}  // namespace platform::sdl::wayland
