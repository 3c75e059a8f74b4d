// The display and events drivers on SDL2: one window that takes the screen for exclusive
// use, and the event pump that turns SDL's events into the program's. SDL itself stays in
// the driver's .cpp files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/Activity.h"
#include "platform/Display.h"
#include "platform/DriverError.h"
#include "platform/Events.h"
#include "platform/KeptFrame.h"
#include "platform/Pacer.h"
#include "platform/sdl/SurfacePresenter.h"
#include "platform/sdl/X11ModeGuardian.h"
#include "platform/sdl/X11Quirks.h"

struct SDL_Window;
union SDL_Event;

namespace platform::sdl {

class RendererPresenter;
namespace wayland {
class Presenter;
}

class SdlDisplay final : public Display, public Events {
  public:
    // How frames reach the screen: settled when the mode is set, looked at again when the
    // window is shown (only then does a refused mode switch show).
    enum class PresentPath {
        Undecided,
        WindowSurface,  // the window's own surface, scaled and widened into where needed
        Renderer,       // one streaming texture, scaled to the window with aspect kept
        Wayland,        // our own shared-memory buffers, on a subsurface of the window's
    };

    // SDL's drivers that show nothing (dummy, offscreen): the program refuses them, a
    // benchmark may take them.
    enum class Invisible { Refused, Allowed };

    explicit SdlDisplay(Invisible invisible = Invisible::Refused);
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    std::intptr_t WindowHandle() const override;

    PixelFormat Format() const override;
    int RefreshRateHz() const override;

    bool PresentPending() const override;
    std::uint32_t PresentCount() const override;

    bool Active() const override;
    std::uint32_t LossCount() const override;

    bool Poll(Event& event) override;
    void WaitForEvent(int timeoutMs) override;

    // WaitForEvent also ends as soon as `fd` is readable (the system driver's termination
    // requests); -1 for none. Without a connection descriptor to wait on beside it (off X11)
    // the wait keeps to SDL's own, which ends by its time-out.
    void WakeOn(int fd) { wakeFd_ = fd; }

    // For tests and benchmarks: the path Present takes now, and the bytes of pixels the
    // window surface has sent the display server (the renderer's are not counted).
    PresentPath CurrentPresentPath() const { return path_; }
    std::uint64_t SurfaceBytesSent() const { return surface_ ? surface_->BytesSent() : 0; }

  private:
    // ---- Display: the driver's work, once the contract's checks have passed ---------
    void DoCreateWindow(const WindowDesc& desc) override;
    void DoShowWindow() override;
    void DoSetExclusive(bool exclusive) override;
    void DoSetDisplayMode(int width, int height, int bitsPerPixel) override;
    void DoRestoreDisplayMode() override;
    void DoPresent(const FrameView& frame, const PresentOptions& options) override;

    enum class FullScreen { Off, Mode, Desktop };
    // SDL_DisplayMode's fields, which the header cannot name.
    struct ModeDesc {
        std::uint32_t format = 0;
        int width = 0, height = 0, refreshRate = 0;
        void* driverData = nullptr;
    };

    int DisplayIndex() const;
    bool DisplayIs(int width, int height) const;
    void RefreshHandle();
    void Place(int x, int y, int width, int height);
    void EnterFullScreen();
    bool Cover(FullScreen kind, const ModeDesc& mode);
    // SDL_SetWindowFullscreen(window, 0), our output's mode given back first (GiveBackFirst).
    void LeaveSdlFullScreen();
    void LeaveFullScreen();
    void DecidePath(int width, int height);
    void MakeRenderer(int width, int height);
    void Draw(const FrameView& frame, std::span<const Rect> changed, bool all, bool waitForRefresh);
    void ShowKeptFrame();

    bool IsActive() const { return activity_.Active(); }
    // After a change of the window's state: what follows when Active() turned.
    void Track(Activity::Turn turn) {
        if (turn != Activity::Turn::None) OnActivityChange();
    }
    void OnActivityChange();
    // Out of the way while away, back in full screen on return (SdlAway.cpp).
    void StepAside();
    void OnIconified();
    void ComeBack();
    // What the window manager does with the focus before it has handled what the program asked of
    // it (a return, a step aside) is its own doing: the focus stays as decided until it answers.
    void AwaitAnswer();
    void EndWait();
    // A manager that starts again has forgotten what it was asked: asked again.
    void OnManagerStart();
    bool ShownIs(int width, int height) const;
    void HoldMode();
    void NoteDesktop();
    void GiveBackDesktop();
    void GiveBackFirst();
    // An SDL event watch: sees the X events SDL is about to act on (SDL_SYSWMEVENT).
    static int BeforeSdl(void* self, SDL_Event* event);
    bool Translate(const SDL_Event& e, Event& event);
    void OnWindowEvent(int kind);
    // The focus as SDL last told it, less another window put in front (X11).
    bool Focused() const;
    void UpdateFocus();
    // What the screen shows of the window, for the window surface to place frames in.
    void UpdateShownArea();

    bool videoUp_ = false;
    Invisible invisible_;
    bool onX11_ = false;
    bool errorPolicy_ = false;  // X11Errors.h's, begun before SDL's start
    bool onXwayland_ = false;   // X11 through Xwayland: its modes are make-believe
    // Puts the desktop's mode back should the process end without doing so.
    x11::ModeGuardian guardian_;
    SDL_Window* window_ = nullptr;
    std::uint32_t windowId_ = 0;
    std::intptr_t handle_ = 0;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;  // as created; put back on leaving
    PixelFormat format_ = kRgb565;

    bool exclusive_ = false;
    bool aside_ = false;  // out of full screen while away, to take it again on return
    int returnTo_ = -1;   // meanwhile the display it covered, the one to cover again
    bool modeSet_ = false;
    bool modeRefused_ = false;  // the system would not switch: scale on the desktop's mode
    int modeWidth_ = 0, modeHeight_ = 0;
    FullScreen fullScreen_ = FullScreen::Off;
    // The desktop showed another mode than SDL's note just before our switch: the desktop's
    // mode is the guardian's to put back (SDL knows only the one it saw at its start).
    bool desktopMoved_ = false;
    // What our output showed just before the switch to our mode (X11).
    x11::OutputMode desktopOutput_;
    std::int64_t modeCheckedNs_ = 0;
    std::int64_t fullScreenAtNs_ = 0;  // when the window last asked for full screen

    PresentPath path_ = PresentPath::Undecided;
    int pathWidth_ = 0, pathHeight_ = 0;
    std::optional<SurfacePresenter> surface_;
    std::unique_ptr<RendererPresenter> renderer_;
    std::unique_ptr<wayland::Presenter> wayland_;

    // The frame presented last, shown whole once the window is back and on each exposure
    // (also when it was presented while nothing of the window was on the screen). Sized
    // with the mode, so keeping a frame does not allocate. Whole again when the screen may
    // not hold it: a new path or mode, a frame kept while away.
    KeptFrame kept_;

    Activity activity_;
    bool focusHeard_ = false;        // the focus SDL reported last
    std::uintptr_t manager_ = 0;     // the window manager that gave it (X11)
    std::optional<bool> heldFocus_;  // kept until the window manager answers (AwaitAnswer)
    std::int64_t heldUntilNs_ = 0;   // or until then, should it never answer
    std::intptr_t quiet_ = 0;        // never shown: the manager's answers come to it (X11)
    bool leftPressed_ = false;
    int wakeFd_ = -1;
    int connectionFd_ = -1;  // the window's X connection, once the window is made

    // Blanks by the clock at the mode's refresh.
    Pacer pacer_;
    std::uint32_t presents_ = 0;
};

}  // namespace platform::sdl
