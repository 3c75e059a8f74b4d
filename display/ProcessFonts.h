// Stands in for *platform::Current().fonts until the forms runtime sets the drivers: the one
// fonts driver of the process, shared by DirectDraw and by the tests and benchmarks that read
// the fonts it draws with.
#pragma once

#include "platform/Fonts.h"

namespace text {

// Throws FontError when the driver cannot start; the next call tries again.
platform::Fonts& ProcessFonts();

}  // namespace text
