// What a surface's pixels hold, so a flip need not compare whole frames to find what changed:
// after a fill of the whole surface (or when new), a base colour that every pixel outside a few
// drawn boxes still has. Anything else leaves it unknown, and a flip compares the whole frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Rect.h"

namespace dx7::detail {

// Changed bands reported to the display per frame; more are merged into the last.
inline constexpr std::size_t kMaxChangedRects = 8;
// Boxes a surface keeps of what was drawn on it since its last whole fill.
inline constexpr std::size_t kMaxDrawnBoxes = 4;

using ChangedRects = std::array<platform::Rect, kMaxChangedRects>;

class DrawnRecord {
  public:
    DrawnRecord() = default;
    // A new surface of this size, all one colour.
    DrawnRecord(int width, int height) : width_(width), height_(height) {}

    // `r` was filled with `colour`; a fill of the whole surface makes it the base.
    void Filled(const platform::Rect& r, std::uint16_t colour);
    // Something was drawn within `r`.
    void Drew(platform::Rect r);
    // The pixels were replaced by ones nothing is known of.
    void Unknown();

    // Whether every pixel outside the drawn boxes is known to be `colour`.
    bool BaseIs(std::uint16_t colour) const { return baseKnown_ && base_ == colour; }
    // The boxes drawn since the last whole fill (when the base is known).
    std::span<const platform::Rect> Drawn() const { return {drawn_.data(), drawnCount_}; }

    // Whether the pixels are exactly the frame presented last (only a primary's can be).
    bool Shown() const { return shown_; }
    void SetShown(bool shown) { shown_ = shown; }

    // After two surfaces swapped their pixels: what is known of the pixels goes with them;
    // whether a surface holds the frame shown stays with the surface.
    void SwapContents(DrawnRecord& other);

    friend std::span<const platform::Rect> ChangedBands(const DrawnRecord&, const std::uint16_t*,
                                                        const DrawnRecord&, const std::uint16_t*,
                                                        ChangedRects&);

  private:
    int width_ = 0, height_ = 0;
    bool baseKnown_ = true;
    std::uint16_t base_ = 0;
    std::array<platform::Rect, kMaxDrawnBoxes> drawn_{};
    std::size_t drawnCount_ = 0;
    bool shown_ = false;
};

// The bands of rows where `now` (described by `nowRecord`) differs from `before`, each as narrow
// as its changes, in `out`; where both records share a base, only their boxes are compared.
// Frames are whole surfaces of the records' size (pitch = width).
std::span<const platform::Rect> ChangedBands(const DrawnRecord& nowRecord, const std::uint16_t* now,
                                             const DrawnRecord& beforeRecord,
                                             const std::uint16_t* before, ChangedRects& out);

}  // namespace dx7::detail
