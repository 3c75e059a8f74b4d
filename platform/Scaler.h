// Frames of the mode onto a window's own pixels: nearest-neighbour scaling with the aspect
// kept between black bars, 16-bit pixels copied to a 16-bit window or widened to a 32-bit
// one, and only the rectangles that changed. No window system here: the presenters hand it
// the window's memory and send the server what it says it drew.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Display.h"
#include "platform/PixelFormat.h"

namespace platform {

// A window's pixels: 2 bytes a pixel in the frames' own format, or 4 in `wide`.
struct ScalerTarget {
    void* pixels = nullptr;
    int pitchBytes = 0;
    int width = 0, height = 0;
    int bytesPerPixel = 0;
    Format32 wide;
};

class Scaler {
  public:
    // More changed rectangles than this are drawn as their bounding box.
    static constexpr std::size_t kMaxRects = 16;

    // Sets up frames of frameWidth x frameHeight in `from` for targets of `target`'s size and
    // layout (its pixels are given with each draw). Allocates; the presenter calls it again
    // only when the window or the mode changed (see Fits).
    void Configure(int frameWidth, int frameHeight, const PixelFormat& from,
                   const ScalerTarget& target);
    // Whether Configure was last called for these frames and a target of this size and layout.
    bool Fits(int frameWidth, int frameHeight, const ScalerTarget& target) const;

    // Where the frame lands in the target; the rest is bars.
    Rect Placement() const { return placement_; }

    // The whole frame and the bars; returns the one rectangle of the whole target.
    std::span<const Rect> DrawAll(const FrameView& frame, const ScalerTarget& target);
    // Only `changed` (frame coordinates, clipped to the frame); returns the target rectangles
    // drawn, which cover every target pixel that changed. Nothing changed, nothing drawn.
    std::span<const Rect> Draw(const FrameView& frame, std::span<const Rect> changed,
                               const ScalerTarget& target);

  private:
    void DrawRect(const FrameView& frame, const Rect& r, const ScalerTarget& target);
    Rect ToTarget(const Rect& r) const;

    int frameWidth_ = 0, frameHeight_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0, bytesPerPixel_ = 0;
    std::uint32_t wideMasks_[3] = {};
    Rect placement_;
    bool unscaled_ = false;
    Widener widen_;
    // Placement-relative target column/row -> frame column/row, sampled at pixel centres.
    std::vector<int> sourceX_, sourceY_;
    // Frame column/row -> the first placement-relative target column/row showing it.
    std::vector<int> firstX_, firstY_;
    Rect out_[kMaxRects];
};

}  // namespace platform
