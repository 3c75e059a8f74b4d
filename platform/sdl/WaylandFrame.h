// The pixel side of the Wayland presenter, free of any protocol: where a frame lands in a
// buffer of device pixels (nearest-neighbour scaling, aspect kept, black bars), which buffer
// pixels a changed rectangle of the frame covers, and drawing those pixels 16 -> 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Display.h"
#include "platform/PixelFormat.h"

namespace platform::sdl::wayland {

// A frame of frameW x frameH scaled into a buffer of bufferW x bufferH: `picture` is the
// part of the buffer it covers (centred, the largest size with the frame's aspect), the rest
// is the bars.
struct Placement {
    int frameW = 0, frameH = 0;
    int bufferW = 0, bufferH = 0;
    Rect picture;
    friend bool operator==(const Placement&, const Placement&) = default;
};
Placement Place(int frameW, int frameH, int bufferW, int bufferH);

// The buffer pixels whose nearest frame pixel lies in `r` (clipped to the frame): exactly
// what changes on the screen when `r` changes. Empty rectangles stay empty.
Rect ToBuffer(const Placement& placement, const Rect& r);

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

// Draws frames into 32-bit buffers of one placement: nearest-neighbour maps for columns and
// rows made once, then each changed rectangle widened pixel by pixel.
class Scaler {
  public:
    Scaler() = default;
    // Allocates; call again only when the placement or the formats change.
    Scaler(const Placement& placement, const PixelFormat& from, const Format32& to);
    const Placement& placement() const { return placement_; }

    // The whole buffer: the bars black and the picture from the frame.
    void DrawWhole(std::uint32_t* buffer, int stride, const FrameView& frame) const;
    // The buffer pixels that show frame rectangle `r`.
    void Draw(std::uint32_t* buffer, int stride, const FrameView& frame, const Rect& r) const;

  private:
    Placement placement_;
    Widener widen_;
    std::vector<int> column_;  // frame column of each picture column
    std::vector<int> row_;     // frame row of each picture row
};

}  // namespace platform::sdl::wayland
