// Away means out of the way: when the window loses the focus it leaves full screen (which
// gives the desktop its mode back) and, on X11, asks to be iconified. Where the window manager
// honours that the window is gone from the screen; where it does not (a tiling one, a compositor
// that does not minimise) it becomes an ordinary window beside the one that has the focus, never
// over it, and shows the last frame scaled to its size (ShowKeptFrame, on every expose).
// Back with the focus, it takes full screen again, and the mode.
#include <cstdint>

#include <SDL.h>

#include "platform/Clock.h"
#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/X11Quirks.h"

namespace platform::sdl {

namespace {

// How long the window manager's answer is waited for, should it never come (a manager busy
// elsewhere): then the focus is as the system tells it.
constexpr std::int64_t kAnswerWaitNs = 2'000'000'000;

}  // namespace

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
    AwaitAnswer();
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
        AwaitAnswer();
    }
    returnTo_ = -1;
}

// The manager handles what it is asked in turn: the answer to a question asked after the rest
// says it has handled the rest. Until then another window it names active, or a focus it takes
// away, is its own doing (jwm, starting again on the mode switch, names the one under the
// pointer), as is a focus it gives while the window steps aside.
void SdlDisplay::AwaitAnswer() {
    if (!onX11_ || !x11::AskForAnswer(window_, quiet_)) return;
    heldFocus_ = activity_.State().focused;
    heldUntilNs_ = MonotonicNs() + kAnswerWaitNs;
}

void SdlDisplay::EndWait() {
    if (!heldFocus_) return;
    heldFocus_.reset();
    // SDL tells of the focus late, and may still be telling what the manager did meanwhile.
    if (x11::HoldsInputFocus(window_)) focusHeard_ = true;
    UpdateFocus();
}

// It has forgotten the full screen asked for, the activation or the iconifying, or dropped the
// requests that reached it while it started.
void SdlDisplay::OnManagerStart() {
    if (!exclusive_) return;
    if (IsActive()) {
        if (fullScreen_ != FullScreen::Off) x11::AskFullScreenAgain(window_, true);
        SDL_RaiseWindow(window_);
    } else if (aside_) {
        x11::AskFullScreenAgain(window_, false);
        x11::AskIconicAgain(window_);
    }
    AwaitAnswer();
}

}  // namespace platform::sdl
