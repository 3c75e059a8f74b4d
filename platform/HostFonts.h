// The fonts driver of the system the program was built for, on its own: for the tests and
// benchmarks, which draw text on the headless display. The build links one library that
// implements it (FreeType on Linux, GDI on Windows).
#pragma once

#include <memory>

#include "platform/Fonts.h"

namespace platform {

// Throws DriverError when the driver cannot start.
std::unique_ptr<Fonts> OpenHostFonts();

}  // namespace platform
