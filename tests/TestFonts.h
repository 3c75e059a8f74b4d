// The fonts the tests draw with: the host's fonts driver, one for the whole process, as the
// program has, since fonts opened through a driver are kept for the life of the process.
#pragma once

#include <memory>

#include "platform/HostFonts.h"

namespace harness {

inline platform::Fonts& TestFonts() {
    static const std::unique_ptr<platform::Fonts> fonts = platform::OpenHostFonts();
    return *fonts;
}

}  // namespace harness
