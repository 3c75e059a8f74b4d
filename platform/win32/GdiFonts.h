// The fonts driver on GDI: faces matched by name, glyphs rasterised one bit deep by
// GetGlyphOutline, sized at 96 dots per inch whatever the display's, so the text has the
// same pixel sizes as on Linux.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Fonts.h"

namespace platform::win32 {

class GdiFonts final : public Fonts {
  public:
    // Throws DriverError when GDI gives no face at all.
    std::unique_ptr<FontFace> Open(std::string_view family, double points) override;
};

// The face names GDI is asked for, best first: the generic families fontconfig knows
// ("sans-serif", "serif", "monospace") become faces every Windows has (and Wine ships);
// any other name is asked for as it is.
std::vector<std::wstring> FaceCandidates(std::string_view family);

// Em height in pixels at 96 dpi: what LOGFONT's negative height asks for.
int EmPixels(double points);

}  // namespace platform::win32
