/*
 * Makes the fontconfig and FreeType driver the host's font source.
 */
#include "platform/HostFonts.h"

#include "platform/freetype/FreeTypeFonts.h"

namespace platform {

std::unique_ptr<Fonts> OpenHostFonts() {
    return std::make_unique<freetype::FreeTypeFonts>();
}

}  // namespace platform
