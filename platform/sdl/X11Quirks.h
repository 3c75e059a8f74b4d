// What the SDL driver has to ask X11 itself, where SDL does not tell. The only part of the
// driver that sees Xlib: its macros (None, Bool, Status, ...) stay in X11Quirks.cpp.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace platform::sdl::x11 {

// The X window behind `window`; 0 when it is not on X11.
std::intptr_t WindowId(SDL_Window* window);

// Whether a window manager runs on the window's X display (one that follows the freedesktop
// conventions names its check window on the root). Off X11, taken to be so.
bool WindowManagerRuns(SDL_Window* window);

// The descriptor of the window's X connection, readable when the server has news; -1 when
// it is not on X11.
int ConnectionFd(SDL_Window* window);

}  // namespace platform::sdl::x11
