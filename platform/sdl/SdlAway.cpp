// Away means out of the way: when the window loses the focus it leaves full screen (which
// gives the desktop its mode back) and asks to be iconified. Where the window manager honours
// that the window is gone from the screen; where it does not (a tiling one, a compositor that
// does not minimise) it becomes an ordinary window beside the one that has the focus, never
// over it, and shows the last frame scaled to its size (ShowKeptFrame, on every expose).
// Back with the focus, it takes full screen again, and the mode.
#include <SDL.h>

#include "platform/sdl/SdlDisplay.h"

namespace platform::sdl {

void SdlDisplay::StepAside() {
    if (!exclusive_ || aside_ || fullScreen_ == FullScreen::Off) return;
    aside_ = true;
    SDL_SetWindowFullscreen(window_, 0);
    fullScreen_ = FullScreen::Off;
    path_ = PresentPath::Undecided;
    SDL_MinimizeWindow(window_);
}

// mutter keeps an iconified window mapped, and the last frame of one it did not composite in
// full screen stays on the screen until something is drawn there: shrunk to a point, the
// window gives its area back. Full screen again on return puts it back over the display.
void SdlDisplay::OnIconified() {
    if (aside_ && onX11_) SDL_SetWindowSize(window_, 1, 1);
}

void SdlDisplay::ComeBack() {
    if (!aside_) return;
    aside_ = false;
    if (!exclusive_) return;
    EnterFullScreen();
    if (modeSet_) DecidePath(modeWidth_, modeHeight_);
}

}  // namespace platform::sdl
