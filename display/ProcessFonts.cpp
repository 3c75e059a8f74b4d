/*
 * Builds one shared FreeType driver on first use, reporting failure as FontError.
 */
#include "display/ProcessFonts.h"

#include "display/Text.h"
#include "platform/freetype/FreeTypeFonts.h"

namespace text {

platform::Fonts& ProcessFonts() {
    try {
        // A constructor that throws leaves the static uninitialised, hence the retry.
        static platform::freetype::FreeTypeFonts fonts;
        return fonts;
    } catch (const platform::DriverError& error) {
        throw FontError(error.what());
    }
}

}  // namespace text
