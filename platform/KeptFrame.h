// The last frame presented, kept by the driver so the screen can always be given it again,
// and whether the screen still shows it. Copies only what changed; after an expose, a regain
// or a mode change the screen may hold anything, so the next draw is whole again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Display.h"
#include "platform/Rect.h"

namespace platform {

// Copies `changed` (clipped to the frame), or the whole frame when `all`, into `to`, which
// holds frames of the same size at `toPitch` pixels a row.
void CopyRects(const FrameView& from, std::uint16_t* to, int toPitch, std::span<const Rect> changed,
               bool all);

class KeptFrame {
  public:
    // Room for width x height frames; allocates only for a new size, so frames of the mode
    // are then kept without allocating. A new size holds no frame yet.
    void Reserve(int width, int height);
    // Keeps frames in memory of the caller's instead (a bitmap the system draws from), of
    // width x height at `pitch` pixels a row, until the next Use or Reserve. Holds no frame.
    void Use(std::uint16_t* pixels, int pitch, int width, int height);
    // Keeps `frame`: only `changed` when `all` is false and the frame before was of the same
    // size, else the whole of it. A frame of another size than reserved is made room for.
    void Keep(const FrameView& frame, std::span<const Rect> changed, bool all);
    // Keeps a black frame of the reserved size, for a window that must show something before
    // its first frame.
    void KeepBlack();
    // Whether a frame is kept, and the frame.
    bool Holds() const { return holds_; }
    FrameView View() const { return {pixels_, pitch_, width_, height_}; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The screen may no longer show the kept frame (an expose, a regain, a mode change, a
    // frame kept while away): the next draw must be whole.
    void WholeAgain() { wholeNext_ = true; }
    bool WholeNext() const { return wholeNext_; }
    // Whether the draw about to happen must be whole; from then on the screen shows the frame.
    bool TakeWhole() {
        const bool whole = wholeNext_;
        wholeNext_ = false;
        return whole;
    }

  private:
    std::vector<std::uint16_t> own_;
    std::uint16_t* pixels_ = nullptr;
    int pitch_ = 0, width_ = 0, height_ = 0;
    bool holds_ = false;
    bool wholeNext_ = true;
};

}  // namespace platform
