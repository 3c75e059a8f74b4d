/*
 * Resolves a family name to a font file through fontconfig, then opens that file on one shared
 * FreeType library.
 */
#include "platform/freetype/FreeTypeFonts.h"

namespace platform::freetype {

FreeTypeFonts::FreeTypeFonts() : library_(StartFreeType()) {}

std::unique_ptr<FontFace> FreeTypeFonts::Open(std::string_view family, double points) {
    const FontFile file = match_.Match(family, points);
    return OpenFace(library_, file.path, file.faceIndex, points);
}

}  // namespace platform::freetype
