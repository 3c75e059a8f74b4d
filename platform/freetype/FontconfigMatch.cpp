/*
 * Asks fontconfig for the font file nearest to a family name and point size, using a configuration
 * that the object loads itself and frees in its destructor. Match builds a pattern, applies the
 * configuration's substitutions and then the library's defaults, both of which FcFontMatch expects
 * to be done before it, and reads the file and face index from the result. A pattern that cannot
 * be built or a missing file name throws DriverError.
 */
#include "platform/freetype/FontconfigMatch.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <memory>

#include "platform/freetype/FreeTypeFace.h"

namespace platform::freetype {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

std::string PointsText(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%g pt", points);
    return text;
}

}  // namespace

FontconfigMatch::FontconfigMatch() : config_(FcInitLoadConfigAndFonts()) {
    if (config_ == nullptr) throw DriverError("fontconfig could not load its configuration");
}

FontconfigMatch::~FontconfigMatch() {
    FcConfigDestroy(config_);
}

FontFile FontconfigMatch::Match(std::string_view family, double points) const {
    // A string_view need not end in a zero byte, but FcPatternAddString reads a C string.
    const std::string name(family);
    const Pattern pattern(FcPatternCreate());
    if (!pattern ||
        !FcPatternAddString(pattern.get(), FC_FAMILY,
                            reinterpret_cast<const FcChar8*>(name.c_str())) ||
        !FcPatternAddDouble(pattern.get(), FC_SIZE, points) ||
        !FcPatternAddDouble(pattern.get(), FC_DPI, kDotsPerInch) ||
        !FcConfigSubstitute(config_, pattern.get(), FcMatchPattern)) {
        throw DriverError("fontconfig ran out of memory looking for \"" + name + "\"");
    }
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // A family that is not installed still gets the nearest font, so success does not mean the
    // name was found.
    const Pattern match(FcFontMatch(config_, pattern.get(), &result));
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
        file == nullptr || *file == '\0') {
        throw DriverError("fontconfig found no font file for \"" + name + "\" at " +
                          PointsText(points) + "; are any fonts installed?");
    }
    int index = 0;
    // A match without an index falls back to face 0 of the file.
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    // `file` points into `match`, which is destroyed when this function returns.
    return {reinterpret_cast<const char*>(file), index};
}

}  // namespace platform::freetype
