// SDL's events as the program's, and the window state (shown, minimised, focused) they bring.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include <SDL.h>

#include "platform/Clock.h"
#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/WaylandPresenter.h"
#include "platform/sdl/X11Quirks.h"

namespace platform::sdl {

bool SdlDisplay::Poll(Event& event) {
    if (!window_) return false;
    if (heldFocus_ && MonotonicNs() >= heldUntilNs_) EndWait();
    for (SDL_Event e; SDL_PollEvent(&e);)
        if (Translate(e, event)) return true;
    return false;
}

void SdlDisplay::WaitForEvent(int timeoutMs) {
    if (!window_ || timeoutMs <= 0) return;
    // A wait for the window manager's answer ends by itself at its time.
    if (heldFocus_)
        timeoutMs = static_cast<int>(
            std::clamp<std::int64_t>((heldUntilNs_ - MonotonicNs()) / 1'000'000 + 1, 1, timeoutMs));
    if (wakeFd_ < 0 || connectionFd_ < 0) {
        // With no event to fill SDL only looks: what arrived stays queued for Poll.
        SDL_WaitEventTimeout(nullptr, timeoutMs);
        return;
    }
    // SDL cannot wait on a descriptor of ours, so the display connection (X or Wayland) is waited
    // on here, beside it. What the server sent before is SDL's to take first.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    pollfd fds[2] = {{connectionFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (poll(fds, 2, timeoutMs) < 0 && errno == EINTR) {
        // The signal that interrupts is most likely the one that wrote to the pipe.
        if (poll(&fds[1], 1, 0) > 0) return;
    }
}

bool SdlDisplay::Translate(const SDL_Event& e, Event& event) {
    switch (e.type) {
        case SDL_SYSWMEVENT:
            if (x11::IsAnswer(e, quiet_))
                EndWait();
            else if (x11::ManagerStarted(e))
                OnManagerStart();
            else if (x11::FocusNews(e))
                UpdateFocus();
            return false;
        case SDL_QUIT:
            // SDL on Wayland says quit when the compositor goes: not a request to end.
            if (wayland_ && wayland_->ConnectionLost())
                throw DriverError("the display connection was lost");
            event = Event::Close;
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != windowId_) return false;
            OnWindowEvent(e.window.event);
            // Away, the driver redraws from its kept frame: a Paint would nest a pass in the
            // program's wait for the display.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED && IsActive()) {
                event = Event::Paint;
                return true;
            }
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                event = Event::Close;
                return true;
            }
            return false;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) leftPressed_ = e.button.windowID == windowId_;
            return false;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return false;
            if (std::exchange(leftPressed_, false) && e.button.windowID == windowId_) {
                event = Event::Click;
                return true;
            }
            return false;
        default:
            return false;
    }
}

void SdlDisplay::OnWindowEvent(int kind) {
    const bool was = IsActive();
    switch (kind) {
        case SDL_WINDOWEVENT_SHOWN: {
            // Under X without a window manager a shown window may never hear that it has
            // the focus, so it is taken to have it until told otherwise. A window manager
            // says so, or has given it already.
            focusHeard_ = focusHeard_ || !onX11_ || !x11::WindowManagerRuns(window_) ||
                          x11::HoldsInputFocus(window_);
            WindowState state = activity_.State();
            state.shown = true;
            state.focused = Focused();
            Track(activity_.Update(state));
            break;
        }
        case SDL_WINDOWEVENT_HIDDEN:
            Track(activity_.SetShown(false));
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Track(activity_.SetMinimised(activity_.State().minimised && !activity_.State().shown));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Track(activity_.SetMinimised(true));
            OnIconified();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            Track(activity_.SetMinimised(false));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focusHeard_ = true;
            if (onX11_) manager_ = x11::ManagerOwner(window_);
            UpdateFocus();
            modeCheckedNs_ = 0;  // the one that had the focus may have left its mode behind
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The manager that gave us the focus went or was replaced, leaving it to no
            // window: nobody took it. A window the next one activates is a loss as ever.
            if (onX11_ && manager_ && x11::FocusWithNobody(window_) &&
                x11::ManagerOwner(window_) != manager_)
                break;
            focusHeard_ = false;
            UpdateFocus();
            break;
        case SDL_WINDOWEVENT_TAKE_FOCUS:
            UpdateFocus();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MOVED:
            UpdateShownArea();
            break;
        default:
            break;
    }
    if (was && !IsActive()) kept_.WholeAgain();
    if (IsActive() && modeCheckedNs_ == 0) {
        try {
            HoldMode();
        } catch (const DriverError&) {
            // The next Present meets the same failure and says so.
        }
    }
    // Back on the screen, or its picture lost, or resized while away (shown, a Present would
    // redraw it): the last frame goes up again, whole.
    if (!was || kind == SDL_WINDOWEVENT_EXPOSED ||
        (kind == SDL_WINDOWEVENT_SIZE_CHANGED && !IsActive())) {
        kept_.WholeAgain();
        ShowKeptFrame();
    }
}

bool SdlDisplay::Focused() const {
    if (heldFocus_) return *heldFocus_;
    return focusHeard_ && !(onX11_ && x11::OtherInFront(window_));
}

void SdlDisplay::UpdateFocus() {
    Track(activity_.SetFocused(Focused()));
}

void SdlDisplay::OnActivityChange() {
    // The screensaver keeps away while the banner is shown, and only then.
    if (IsActive()) {
        SDL_DisableScreenSaver();
        modeCheckedNs_ = 0;
        ComeBack();
    } else {
        const bool held = modeSet_ && fullScreen_ == FullScreen::Mode;
        StepAside();
        SDL_EnableScreenSaver();
        // Away, SDL gave back the mode it noted; the desktop's may be another.
        if (held) GiveBackDesktop();
    }
}

}  // namespace platform::sdl
