// The fonts contract: matching a face by name and size, and rasterising its glyphs without
// smoothing, so every glyph pixel is either ink or not. The glyph cache above it belongs to
// the DirectDraw layer; a driver rasterises each glyph once per face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DriverError.h"

namespace platform {

// One horizontal stretch of ink, relative to the pen at the top of the text cell.
struct GlyphRun {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t length = 0;
};

class FontFace {
  public:
    virtual ~FontFace() = default;
    // Pixels from the top of the text cell to the baseline.
    virtual int Ascent() const = 0;
    // Pixels from the top of the cell to the bottom of the lowest descender.
    virtual int CellHeight() const = 0;
    // The face as found (a file path or a face name), for messages.
    virtual const std::string& Source() const = 0;
    // Appends the ink of `code`'s glyph to `runs` and returns its advance in pixels (bounded
    // to +-65536). A code point the face lacks gives the face's missing glyph. Never throws
    // except std::bad_alloc.
    virtual std::int32_t Rasterise(char32_t code, std::vector<GlyphRun>& runs) = 0;
};

class Fonts {
  public:
    virtual ~Fonts() = default;
    // The face that best matches `family` at `points`, at 96 dots per inch whatever the
    // display's. Throws DriverError when no face can be found or loaded.
    virtual std::unique_ptr<FontFace> Open(std::string_view family, double points) = 0;
};

}  // namespace platform
