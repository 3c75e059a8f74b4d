// The fonts the tests draw with: one driver for the whole process, as the program has, since
// fonts opened through a driver are kept for the life of the process.
#pragma once

#include "platform/freetype/FreeTypeFonts.h"

namespace harness {

inline platform::Fonts& TestFonts() {
    static platform::freetype::FreeTypeFonts fonts;
    return fonts;
}

}  // namespace harness
