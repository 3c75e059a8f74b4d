// The arguments of a screensaver's starter: XScreenSaver's for a hack (-root, -window-id ID,
// -fps) and Windows' for a .scr (/s, /p HWND, /c[:HWND], /a). Read apart from the rest of the
// command line, so neither changes how the program runs without them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/Saver.h"

struct SaverArgs {
    platform::SaverRequest request;
    // Why the arguments cannot be followed (one line, no "error:" prefix); empty when they can.
    std::string error;
};

// XScreenSaver's arguments in `args` (argv without the program). `-root` takes the window
// XSCREENSAVER_WINDOW names (`environmentWindow`, nullptr when unset), else the root.
// Window ids are decimal or 0x hex. Other arguments are ignored; "--" ends them.
SaverArgs ReadHackArgs(std::span<char* const> args, const char* environmentWindow);

// Whether the program file is a screensaver by its name: it ends in ".scr", any case.
bool IsScrName(std::string_view programPath);
// A .scr's arguments: "/" or "-", any case, ":" or a space before a decimal window handle.
// No argument asks for the settings.
SaverArgs ReadScrArgs(std::span<char* const> args);
