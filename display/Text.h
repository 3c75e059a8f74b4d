// Text for DirectDraw surfaces: faces from a fonts driver, their glyphs rasterised once per
// font and drawn from a cache as runs of 16-bit pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Fonts.h"

namespace text {

class FontError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A 16-bit drawing target; pitch in pixels.
struct Target {
    std::uint16_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
};

class Font {
  public:
    // The face of `fonts` that best matches `family` at `points` (96 dots per inch). Fonts
    // are shared per driver and kept for the life of the process: the same request to the
    // same driver returns the same object and cache, so a driver must live as long as the
    // process once fonts are opened through it. Throws FontError for a size that is not
    // above 0 and at most 1000 pt, a name holding a NUL, or a face the driver cannot give.
    static std::shared_ptr<Font> Open(platform::Fonts& fonts, std::string_view family,
                                      double points);
    // The font of a surface whose font was never set: a plain sans whose lines,
    // drawn 15 pixels apart, never touch.
    static std::shared_ptr<Font> Default(platform::Fonts& fonts);

    virtual ~Font() = default;

    // Pixels from the top of the text cell to the baseline.
    virtual int Ascent() const = 0;
    // Pixels from the top of the cell to the bottom of the lowest descender.
    virtual int CellHeight() const = 0;
    // Advance width of a UTF-8 string, in pixels.
    virtual int MeasureWidth(std::string_view utf8) = 0;
    // Sets exactly the glyph pixels of `utf8` to `colour`, with the top-left corner of
    // the text cell at (x, y), clipped to the target. Nothing else is touched.
    virtual void Draw(const Target& target, int x, int y, std::string_view utf8,
                      std::uint16_t colour) = 0;
    // How many glyphs this font has had its face rasterise so far; drawing cached text
    // adds none.
    virtual std::uint64_t RasterisedGlyphs() const = 0;
    // The face's source (its font file), for messages.
    virtual const std::string& File() const = 0;
};

}  // namespace text
