/*
 * Serves fonts from glyph tables made beforehand, so text can be drawn without a font library.
 * Open looks for the face that matches the request and wraps it in a face object; Rasterise on
 * that object finds a character's entry, appends its stored ink runs to the caller's list and
 * returns the advance.
 */
#include "platform/web/TableFonts.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace platform::web {

namespace {

constexpr std::int32_t kMaxAdvance = 1 << 16;

class TableFontFace final : public FontFace {
  public:
    explicit TableFontFace(const web::TableFace& face) : face_(face), source_(face.source) {}

    int Ascent() const override { return face_.ascent; }
    int CellHeight() const override { return face_.cellHeight; }
    const std::string& Source() const override { return source_; }
    std::int32_t Rasterise(char32_t code, std::vector<GlyphRun>& runs) override {
        // The binary search relies on the glyphs being in ascending order of code; out of order, a
        // character the table has could come out as the missing glyph.
        const auto found = std::lower_bound(
            face_.glyphs.begin(), face_.glyphs.end(), code,
            [](const TableGlyph& glyph, char32_t wanted) { return glyph.code < wanted; });
        const TableGlyph& glyph =
            found != face_.glyphs.end() && found->code == code ? *found : face_.missing;
        for (const TableRun& run : face_.runs.subspan(glyph.firstRun, glyph.runCount))
            runs.push_back({run.dx, run.dy, run.length});
        // Bounded as every driver's, so that a table not made by make_glyph_table cannot
        // overflow the pen of a laid-out string.
        return std::clamp(glyph.advance, -kMaxAdvance, kMaxAdvance);
    }

  private:
    // Held by reference, so the table has to outlive the face.
    const web::TableFace& face_;
    std::string source_;
};

}  // namespace

std::unique_ptr<FontFace> TableFonts::Open(std::string_view family, double points) {
    // Sizes are compared exactly as doubles: 8 does not match a face made at 8.25, and no nearest
    // size is picked.
    for (const web::TableFace& face : faces_)
        if (face.family == family && face.points == points)
            return std::make_unique<TableFontFace>(face);
    char size[32];
    std::snprintf(size, sizeof size, "%g", points);
    throw DriverError("the glyph table has no face for \"" + std::string(family) + "\" at " + size +
                      " pt");
}

}  // namespace platform::web
