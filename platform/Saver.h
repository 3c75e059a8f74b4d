// Running as a screensaver: what the program that started it asked for, read from the
// command line before any display is opened.
#pragma once

#include <cstdint>

namespace platform {

struct SaverRequest {
    enum class Kind {
        None,         // the program's own window, as always
        GivenWindow,  // X11: draw into a window another program made (XScreenSaver's)
        FullScreen,   // Windows /s: over every monitor, until the first touch
        Preview,      // Windows /p: a child window filling the given one
        Settings,     // Windows /c: there are none to show
        Quiet,        // nothing to do, status 0 (Windows /a)
    };
    Kind kind = Kind::None;
    // X11: the window, 0 for the screen's root (its virtual root where there is one).
    // Windows: the owner or parent window; 0 for none.
    std::uint64_t window = 0;
};

}  // namespace platform
