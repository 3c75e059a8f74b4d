// What the SDL driver has to ask X11 itself, where SDL does not tell. Xlib and its macros
// (None, Bool, Status, ...) stay in the driver's X11 files, X11Quirks.cpp, X11Errors.cpp and
// X11ModeGuardian.cpp; no header of the driver includes it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Display.h"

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

// The depth in bits of the X screen the window is on; 0 off X11.
int ScreenDepth(SDL_Window* window);

// Sets _NET_WM_ICON to every image, largest first: SDL sets only the one it is given.
void SetIcons(SDL_Window* window, const std::vector<IconImage>& images);

// The primary RandR monitor of the window's screen, where the screen holds more than one
// (RandR 1.5 monitors, which SDL does not count) and `*bounds` is the whole screen; true if
// `*bounds` was narrowed to it.
bool NarrowToPrimaryMonitor(SDL_Window* window, int* x, int* y, int* width, int* height);

// The size of the mode the RandR output at (x, y) of the window's screen shows, read from the
// server now: SDL keeps the one it saw at its start and the ones it set itself. False when it
// cannot be told (off X11, no RandR, nothing shown there).
bool ShownModeSize(SDL_Window* window, int x, int y, int* width, int* height);

// Whether the window's X server is Xwayland (its extension, or its RandR outputs' names), where
// a mode switch is only pretended, for one client, by scaling its window.
bool OnXwayland(SDL_Window* window);

// The X screen DISPLAY names (":0.1" names screen 1); 0 when it names none.
int NamedScreen();

}  // namespace platform::sdl::x11
