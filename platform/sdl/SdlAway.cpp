// Away means out of the way: when the window loses the focus it leaves full screen (which
// gives the desktop its mode back) and, on X11, asks to be iconified. Where the window manager
// honours that the window is gone from the screen; where it does not (a tiling one, a compositor
// that does not minimise) it becomes an ordinary window beside the one that has the focus, never
// over it, and shows the last frame scaled to its size (ShowKeptFrame, on every expose).
// Back with the focus, it takes full screen again, and the mode.
#include <SDL.h>

#include "platform/sdl/SdlDisplay.h"

namespace platform::sdl {

void SdlDisplay::StepAside() {
    if (!exclusive_ || aside_ || fullScreen_ == FullScreen::Off) return;
    aside_ = true;
    // Out of full screen a compositor may move the window onto another output (weston: the
    // pointer's), and SDL asks for full screen wherever the window is: the return covers the
    // display it had.
    returnTo_ = DisplayIndex();
    LeaveSdlFullScreen();
    fullScreen_ = FullScreen::Off;
    path_ = PresentPath::Undecided;
    // A Wayland compositor may have no way to bring a minimised window back (weston's shell has
    // none): out of full screen, the focused window is above it or beside it all the same.
    if (!wayland_) SDL_MinimizeWindow(window_);
}

// mutter keeps an iconified window mapped, and where it drew to the screen itself (full
// screen, unredirected) its last frame stays there until something else is drawn: shrunk to a
// point, the window gives its area back. Full screen again on return puts it back over the display.
void SdlDisplay::OnIconified() {
    if (aside_ && onX11_) SDL_SetWindowSize(window_, 1, 1);
}

void SdlDisplay::ComeBack() {
    if (!aside_) return;
    aside_ = false;
    if (exclusive_) {
        EnterFullScreen();
        if (modeSet_) DecidePath(modeWidth_, modeHeight_);
        // Above every other window again, the manager's panels too: a manager whose focus
        // follows the pointer would otherwise hand the focus to a window the mode switch moved
        // under it.
        SDL_RaiseWindow(window_);
    }
    returnTo_ = -1;
}

}  // namespace platform::sdl
