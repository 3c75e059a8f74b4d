// Text for DirectDraw surfaces: fonts found through fontconfig, glyphs rasterised once
// by FreeType without smoothing and drawn from a cache as runs of 16-bit pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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
    // The font that best matches `family` at `points` (96 dots per inch), resolved by
    // fontconfig. Fonts are shared: the same request returns the same object and cache.
    // Throws FontError when no font file can be found or loaded.
    static std::shared_ptr<Font> Open(std::string_view family, double points);
    // The font of a surface whose font was never set: a plain sans whose lines,
    // drawn 15 pixels apart, never touch.
    static std::shared_ptr<Font> Default();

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
    // How many glyphs this font has rasterised so far; drawing cached text adds none.
    virtual std::uint64_t RasterisedGlyphs() const = 0;
    // The font file in use, for messages.
    virtual const std::string& File() const = 0;
};

}  // namespace text
