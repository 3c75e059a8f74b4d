// The fonts driver on a glyph table (GlyphTable.h): the faces are the table's, matched by
// the exact family and size they were made for.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/Fonts.h"
#include "platform/web/GlyphTable.h"

namespace platform::web {

class TableFonts final : public Fonts {
  public:
    explicit TableFonts(std::span<const TableFace> faces = ShippedFaces()) : faces_(faces) {}
    // Throws DriverError for a family or size the table was not made with.
    std::unique_ptr<FontFace> Open(std::string_view family, double points) override;

  private:
    std::span<const TableFace> faces_;
};

}  // namespace platform::web
