// The window, exclusive use and the display mode, and which presenter gets the frames.
#include "platform/sdl/SdlDisplay.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>

#include <SDL.h>

#include "platform/Clock.h"
#include "platform/DriverError.h"
#include "platform/posix/StderrCapture.h"
#include "platform/sdl/DriverChoice.h"
#include "platform/sdl/RendererPresenter.h"
#include "platform/sdl/SdlFail.h"
#include "platform/sdl/WaylandPresenter.h"
#include "platform/sdl/X11Errors.h"
#include "platform/sdl/X11Quirks.h"

namespace platform::sdl {

namespace {

// How often, while shown, the screen is asked whether it still shows the mode.
constexpr std::int64_t kModeCheckNs = 500'000'000;
// How long after taking full screen the window manager is made to note it.
constexpr std::int64_t kFullScreenSettleNs = 3'000'000'000;

// SDL's drivers, in the order it would try them; the choice is DriverChoice's.
DriverPlan PlanSdlDrivers() {
    std::vector<std::string> available;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (const char* name = SDL_GetVideoDriver(i)) available.emplace_back(name);
    return PlanDrivers(DriverEnvironment::OfProcess(), available, wayland::AskCompositor);
}

// With no session bus named, libdbus would start one for the X display (dbus-launch) that
// outlives the program; an address that names none keeps it from that. A bus at the
// runtime directory's usual place is found without an address.
void NoBusAutolaunch() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    if (const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR"); runtimeDir && *runtimeDir) {
        struct stat st {};
        if (stat((std::string(runtimeDir) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
}

const IconImage* Largest(const std::vector<IconImage>& images) {
    const IconImage* largest = nullptr;
    for (const IconImage& image : images)
        if (!largest || image.argb.size() > largest->argb.size()) largest = &image;
    return largest;
}

}  // namespace

SdlDisplay::SdlDisplay(Invisible invisible) : invisible_(invisible) {}

SdlDisplay::~SdlDisplay() {
    x11::SetEnding(true);
    if (onX11_) SDL_DelEventWatch(&SdlDisplay::BeforeSdl, this);
    if (window_) {
        // Leaving full screen is what gives the desktop its mode back.
        const bool held = fullScreen_ == FullScreen::Mode && IsActive();
        if (fullScreen_ != FullScreen::Off) LeaveSdlFullScreen();
        if (held) GiveBackDesktop();
        renderer_.reset();
        wayland_.reset();
        x11::DropQuietWindow(window_, quiet_);
        SDL_DestroyWindow(window_);
    }
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    if (errorPolicy_) x11::EndErrorPolicy();
    // Leaving full screen gave the mode back, if it was not back already.
    guardian_.Release();
}

void SdlDisplay::DoCreateWindow(const WindowDesc& desc) {
    // Signals are the system driver's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that also moves the focus still counts as a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's own surface stays the system's framebuffer (no hidden renderer), so a
    // 16-bit display takes our rows as they are.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A close request arrives once, as the window's event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Away, the window steps aside by itself (SdlAway.cpp), also where no mode was switched.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A borderless window needs no decorations, and libdecor would only complain on stderr
    // about its missing plugins.
    if (desc.borderless) SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");

    if (!videoUp_) {
        const DriverPlan plan = PlanSdlDrivers();
        NoBusAutolaunch();
        if (!plan.problem.empty()) throw DriverError(plan.problem);
        if (!plan.hint.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, plan.hint.c_str());
        // Only now is the process sure to have one thread, which a fork needs. Without the
        // guardian a kill would leave the desktop at our mode: no run without it.
        if (plan.mayPickX11)
            if (const int error = guardian_.Start())
                throw DriverError(
                    std::string("cannot start the process that keeps the desktop's mode: ") +
                    std::strerror(error));
        // The guardian notes the desktop's set-up before SDL starts, and so tells whether the
        // server has RandR at all.
        guardian_.AwaitWatch();
        x11::BeginErrorPolicy(desc.caption);
        // SDL's RandR modes list every X screen's outputs at the same place and make windows
        // on the first screen; without RandR it serves the screen DISPLAY names, and only it
        // (a mode switch there is refused, so frames are scaled). On a server without RandR,
        // SDL's own query would complain on stderr and keep memory libXrandr never frees.
        if (x11::NamedScreen() > 0 || guardian_.RandrMissing())
            SDL_SetHint("SDL_VIDEO_X11_XRANDR", "0");
        errorPolicy_ = true;
        std::string cause;  // what Xlib or libwayland wrote as SDL failed to start
        bool up = false;
        {
            StderrCapture libraries;
            up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            if (!up) cause = libraries.Take();
            // libwayland begins its lines with a word the program's line has already.
            if (cause.starts_with("error: ")) cause.erase(0, 7);
        }
        if (!up) {
            // A refused authorisation, say, says more than SDL's list of drivers that were not
            // available.
            const char* display = std::getenv("DISPLAY");
            throw DriverError((cause.empty() ? SdlMessage("cannot open the display")
                                             : "cannot open the display: " + cause) +
                              (display ? std::string(" (DISPLAY=") + display + ")"
                                       : std::string(" (DISPLAY is not set)")));
        }
        videoUp_ = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        // Named in SDL_VIDEODRIVER, such a driver would run the program unseen for ever.
        if (driver && ShowsNothing(driver) && invisible_ == Invisible::Refused)
            throw DriverError(std::string("the SDL video driver \"") + driver +
                              "\" shows nothing on any screen; unset SDL_VIDEODRIVER or name "
                              "x11 or wayland");
        onX11_ = driver && std::strcmp(driver, "x11") == 0;
        if (onX11_)
            x11::InstallErrorPolicy(desc.caption);
        else
            guardian_.Release();
    }
    // SDL keeps the screensaver away from its start; the window is not shown yet.
    SDL_EnableScreenSaver();
    // Resizable, so that a tiling window manager tiles it when it steps aside rather than
    // float it over the window that has the focus (fixed-size windows float).
    const Uint32 flags =
        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | (desc.borderless ? SDL_WINDOW_BORDERLESS : 0);
    // On X11 the window's own surface is shared memory the server reads, at any depth: frames
    // are scaled and widened into it, no OpenGL. Elsewhere, on a 16-bit desktop the surface
    // takes our rows as they are; anywhere else frames go through a renderer, and the window
    // is made for OpenGL up front: the OpenGL renderer would otherwise make the window anew,
    // and with it the handle the program holds.
    SDL_DisplayMode desktop{};
    // On the primary display (SDL's first), where the system names one: the window's point
    // is taken from its corner.
    SDL_Rect primary{};
    if (SDL_GetDisplayBounds(0, &primary) != 0) primary = {};
    const SDL_Point corner{primary.x + desc.left, primary.y + desc.top};
    const int display = std::max(0, SDL_GetPointDisplayIndex(&corner));
    const bool desktop16 =
        SDL_GetDesktopDisplayMode(display, &desktop) == 0 && SDL_BITSPERPIXEL(desktop.format) <= 16;
    // On Wayland frames go in our own buffers onto a surface of ours over the window's, in
    // device pixels: no OpenGL either.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool onWayland = driver && std::strcmp(driver, "wayland") == 0;
    if (onWayland)
        window_ = SDL_CreateWindow(desc.caption.c_str(), corner.x, corner.y, desc.width,
                                   desc.height, flags | SDL_WINDOW_ALLOW_HIGHDPI);
    else if (!desktop16 && !onX11_)
        window_ = SDL_CreateWindow(desc.caption.c_str(), corner.x, corner.y, desc.width,
                                   desc.height, flags | SDL_WINDOW_OPENGL);
    if (!window_)
        window_ = SDL_CreateWindow(desc.caption.c_str(), corner.x, corner.y, desc.width,
                                   desc.height, flags);
    if (!window_) Fail("cannot create the window");
    if (const int depth = x11::ScreenDepth(window_); depth > 0 && depth < 15) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        throw DriverError("the display's depth of " + std::to_string(depth) +
                          " bits per pixel is not supported; it needs 15 bits or more");
    }
    windowId_ = SDL_GetWindowID(window_);
    connectionFd_ = x11::ConnectionFd(window_);
    onXwayland_ = x11::OnXwayland(window_);
    left_ = corner.x;
    top_ = corner.y;
    width_ = desc.width;
    height_ = desc.height;
    RefreshHandle();

    if (SDL_GetDesktopDisplayMode(DisplayIndex(), &desktop) == 0 &&
        desktop.format == SDL_PIXELFORMAT_RGB555)
        format_ = kRgb555;
    surface_.emplace(window_, format_);
    wayland_ = wayland::Presenter::ForWindow(window_, format_);
    x11::WatchFront(window_);
    quiet_ = x11::MakeQuietWindow(window_);
    if (onX11_) SDL_AddEventWatch(&SdlDisplay::BeforeSdl, this);
    if (wayland_) connectionFd_ = wayland_->ConnectionFd();
    x11::NotTransient(window_);

    if (const IconImage* icon = Largest(desc.icon)) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(icon->argb.data()), icon->width, icon->height, 32,
            icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) Fail("cannot make the window icon");
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
        x11::SetIcons(window_, desc.icon);
    }
}

void SdlDisplay::DoShowWindow() {
    SDL_ShowWindow(window_);
    // On X11 this is also the activation request a window manager that keeps new windows
    // from the focus weighs: _NET_ACTIVE_WINDOW from an application (source 1).
    SDL_RaiseWindow(window_);
    // Without a window manager nobody else hands out the focus; elsewhere this may be
    // refused, which is fine.
    x11::TakeInputFocus(window_);
    WindowState state = activity_.State();
    state.shown = state.focused = focusHeard_ = true;
    if (onX11_) manager_ = x11::ManagerOwner(window_);
    state.minimised = false;
    Track(activity_.Update(state));
    // Only now does a mode switch happen, or turn out to be refused.
    if (modeSet_) DecidePath(modeWidth_, modeHeight_);
    kept_.WholeAgain();
    ShowKeptFrame();
    AwaitAnswer();
}

std::intptr_t SdlDisplay::WindowHandle() const {
    return handle_;
}

void SdlDisplay::DoSetExclusive(bool exclusive) {
    if (exclusive == exclusive_) return;
    exclusive_ = exclusive;
    if (exclusive) {
        EnterFullScreen();
    } else {
        x11::SetEnding(true);
        const bool held = modeSet_ && fullScreen_ == FullScreen::Mode && IsActive();
        modeSet_ = false;  // leaving full screen gives the mode back as well
        LeaveFullScreen();
        if (held) GiveBackDesktop();
    }
}

void SdlDisplay::DoSetDisplayMode(int width, int height, int) {
    if (modeSet_ && modeWidth_ == width && modeHeight_ == height) return;
    // Room for a frame of the mode, so one presented while the window is away can be kept
    // without allocating then.
    const bool newSize = kept_.Width() != width || kept_.Height() != height;
    kept_.Reserve(width, height);
    // Until the first frame the window shows black: Xwayland maps no window that was never
    // drawn, and the focus waits for the map.
    if (newSize && onXwayland_) kept_.KeepBlack();
    kept_.WholeAgain();
    modeSet_ = true;
    modeRefused_ = false;
    modeWidth_ = width;
    modeHeight_ = height;
    EnterFullScreen();
    DecidePath(width, height);
}

void SdlDisplay::DoRestoreDisplayMode() {
    // The program's end has begun: its window's remains may go at any moment.
    x11::SetEnding(true);
    if (!modeSet_) return;
    const bool held = fullScreen_ == FullScreen::Mode && IsActive();
    modeSet_ = false;
    if (exclusive_) EnterFullScreen();  // still covering the display, at its own mode
    if (held) GiveBackDesktop();
}

PixelFormat SdlDisplay::Format() const {
    return format_;
}

int SdlDisplay::RefreshRateHz() const {
    if (!videoUp_) return 0;
    SDL_DisplayMode now{};
    if (SDL_GetCurrentDisplayMode(DisplayIndex(), &now) != 0) return 0;
    return std::max(0, now.refresh_rate);
}

void SdlDisplay::DoPresent(const FrameView& frame, const PresentOptions& options) {
    const std::span<const Rect> changed =
        options.partial ? options.changed : std::span<const Rect>{};
    const bool all = !options.partial || kept_.WholeNext();
    kept_.Keep(frame, changed, all);
    ++presents_;
    if (!IsActive()) {
        kept_.WholeAgain();  // nothing of the window is on the screen
        return;
    }
    // With one back buffer the frame before must have been shown first; on Wayland the
    // compositor's frame callbacks say when.
    if (options.waitForRefresh && !wayland_ && pacer_.Pending(MonotonicNs())) {
        const std::int64_t at = pacer_.ShownAtNs();
        const timespec until{static_cast<time_t>(at / 1'000'000'000),
                             static_cast<long>(at % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
    if (MonotonicNs() - modeCheckedNs_ >= kModeCheckNs) {
        // Only just after taking full screen: later a manager may take it away to give
        // another window the focus, and asking again would take that focus back.
        if (onX11_ && fullScreen_ != FullScreen::Off &&
            MonotonicNs() - fullScreenAtNs_ < kFullScreenSettleNs && Focused() &&
            x11::HoldsInputFocus(window_))
            x11::AskFullScreenAgain(window_, true);
        UpdateShownArea();
        HoldMode();
    }
    Draw(frame, changed, all, options.waitForRefresh);
    pacer_.Presented(MonotonicNs());
}

std::uint32_t SdlDisplay::PresentCount() const {
    return presents_;
}

bool SdlDisplay::PresentPending() const {
    if (wayland_) return wayland_->Pending();
    return pacer_.Pending(MonotonicNs());
}

bool SdlDisplay::Active() const {
    return IsActive();
}

std::uint32_t SdlDisplay::LossCount() const {
    return activity_.LossCount();
}

int SdlDisplay::DisplayIndex() const {
    if (returnTo_ >= 0 && returnTo_ < SDL_GetNumVideoDisplays()) return returnTo_;
    const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    return display < 0 ? 0 : display;
}

bool SdlDisplay::DisplayIs(int width, int height) const {
    SDL_DisplayMode now{};
    return SDL_GetCurrentDisplayMode(DisplayIndex(), &now) == 0 && now.w == width &&
           now.h == height;
}

bool SdlDisplay::ShownIs(int width, int height) const {
    SDL_Rect bounds{};
    if (onX11_ && SDL_GetDisplayBounds(DisplayIndex(), &bounds) == 0)
        if (const x11::OutputMode shown = x11::OutputModeAt(window_, bounds.x, bounds.y);
            shown.crtc)
            return shown.width == width && shown.height == height;
    return DisplayIs(width, height);
}

// Another program may have set a mode of its own while ours was away, or since SDL started
// (a copy of us holding the mode then), and SDL, going by what it noted, would take our
// mode for the one shown. The screen is asked, and the mode set again.
void SdlDisplay::HoldMode() {
    modeCheckedNs_ = MonotonicNs();
    if (!onX11_ || !modeSet_ || modeRefused_ || fullScreen_ != FullScreen::Mode || !IsActive() ||
        ShownIs(modeWidth_, modeHeight_))
        return;
    // Out of full screen and in again: SDL then sets the mode rather than trusting its notes.
    EnterFullScreen();
    DecidePath(modeWidth_, modeHeight_);
    AwaitAnswer();
}

// What the desktop shows just before the switch to our mode is the one to give back, whoever
// set it (the user while the program was away, a copy of it since): the guardian notes it,
// and where SDL knows another, puts it back after SDL's own.
void SdlDisplay::NoteDesktop() {
    SDL_Rect bounds{};
    if (!onX11_ || SDL_GetDisplayBounds(DisplayIndex(), &bounds) != 0) return;
    desktopOutput_ = x11::OutputModeAt(window_, bounds.x, bounds.y);
    const int shownW = desktopOutput_.width, shownH = desktopOutput_.height;
    if (!desktopOutput_.crtc || (shownW == modeWidth_ && shownH == modeHeight_)) return;
    SDL_DisplayMode known{};
    const bool sdlKnows = SDL_GetDesktopDisplayMode(DisplayIndex(), &known) == 0 &&
                          known.w == shownW && known.h == shownH;
    const bool noted = guardian_.NoteAgain();
    desktopMoved_ = noted && !sdlKnows;
}

void SdlDisplay::GiveBackDesktop() {
    // SDL put back the mode it noted at its start, which was not the desktop's.
    if (desktopMoved_) guardian_.PutBack();
}

// SDL gives its mode back by first shrinking the screen to that mode's size, our output off: an
// output away from the screen's top left corner (a second monitor on the right) then falls
// outside it and stays off, and SDL's next look at it ends the program on an X error. The output
// is given its mode back before, so that SDL finds it shown already and changes nothing. (Where
// SDL shrank the screen for our mode, with one output, its own way is right, and the mode does
// not fit until it has grown the screen.)
void SdlDisplay::GiveBackFirst() {
    if (onX11_ && fullScreen_ == FullScreen::Mode && !desktopMoved_)
        x11::ShowOutputMode(window_, desktopOutput_);
}

void SdlDisplay::LeaveSdlFullScreen() {
    GiveBackFirst();
    SDL_SetWindowFullscreen(window_, 0);
}

// SDL also gives the mode back by itself when the window manager unmaps or iconifies the window
// (another workspace shown, say), as it reads that news.
int SdlDisplay::BeforeSdl(void* self, SDL_Event* event) {
    auto* display = static_cast<SdlDisplay*>(self);
    if (display->fullScreen_ == FullScreen::Mode && x11::GoesFromSight(*event, display->window_))
        display->GiveBackFirst();
    return 0;
}

void SdlDisplay::UpdateShownArea() {
    Rect area;
    if (!onX11_ || !x11::ShownArea(window_, &area)) area = {};
    surface_->SetShownArea(area);
}

void SdlDisplay::RefreshHandle() {
    handle_ = x11::WindowId(window_);
    if (handle_ == 0) handle_ = static_cast<std::intptr_t>(windowId_);
}

void SdlDisplay::Place(int x, int y, int width, int height) {
    SDL_SetWindowPosition(window_, x, y);
    SDL_SetWindowSize(window_, width, height);
}

// Full screen at the mode if the display has exactly that size, else at the desktop's.
void SdlDisplay::EnterFullScreen() {
    path_ = PresentPath::Undecided;
    // A compositor switches no modes for a client: the presenter scales to its output. Xwayland
    // would pretend to, scaling the window itself, aspect lost.
    // Nor is the one output of a screen split into monitors switched: all would shrink.
    if (wayland_ || onXwayland_ || x11::SplitScreen(window_)) modeRefused_ = true;
    if (modeSet_ && !modeRefused_) {
        NoteDesktop();
        // SDL gives back only the mode it noted at its start, and away from the screen's corner
        // its way of doing so ends the program (GiveBackFirst): where the desktop shows another
        // mode there now, the picture is scaled on it instead.
        SDL_Rect bounds{};
        const bool stuck = desktopMoved_ && SDL_GetDisplayBounds(DisplayIndex(), &bounds) == 0 &&
                           (bounds.x != 0 || bounds.y != 0);
        SDL_DisplayMode want{SdlFormat(format_), modeWidth_, modeHeight_, 0, nullptr};
        SDL_DisplayMode got{};
        if (!stuck && SDL_GetClosestDisplayMode(DisplayIndex(), &want, &got) &&
            got.w == modeWidth_ && got.h == modeHeight_ &&
            Cover(FullScreen::Mode, {got.format, got.w, got.h, got.refresh_rate, got.driverdata}))
            return;
        modeRefused_ = true;
    }
    if (!Cover(FullScreen::Desktop, {})) Fail("cannot make the window cover the display");
}

bool SdlDisplay::Cover(FullScreen kind, const ModeDesc& mode) {
    if (fullScreen_ != FullScreen::Off) LeaveSdlFullScreen();
    fullScreen_ = FullScreen::Off;
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(DisplayIndex(), &bounds) != 0) Fail("cannot read the display's size");
    // One display to SDL may be a screen split into monitors: the window takes the primary.
    if (SDL_GetNumVideoDisplays() == 1)
        x11::NarrowToPrimaryMonitor(window_, &bounds.x, &bounds.y, &bounds.w, &bounds.h);
    // Without a window manager X11 leaves a full-screen window where it was, so the
    // window is put over the display first; a window manager would do the same.
    if (kind == FullScreen::Mode)
        Place(bounds.x, bounds.y, mode.width, mode.height);
    else
        Place(bounds.x, bounds.y, bounds.w, bounds.h);
    if (kind == FullScreen::Mode) {
        const SDL_DisplayMode sdlMode{mode.format, mode.width, mode.height, mode.refreshRate,
                                      mode.driverData};
        if (SDL_SetWindowDisplayMode(window_, &sdlMode) != 0) return false;
    }
    // With no window manager SDL's full screen changes nothing but waits out a timeout
    // for a change nobody makes (some 100 ms at start, 300 ms at exit). Where no mode
    // switch is needed, the window placed over the display already is full screen.
    if (!x11::WindowManagerRuns(window_) &&
        (kind == FullScreen::Desktop || ShownIs(mode.width, mode.height))) {
        fullScreen_ = kind;
        return true;
    }
    if (SDL_SetWindowFullscreen(window_, kind == FullScreen::Mode
                                             ? SDL_WINDOW_FULLSCREEN
                                             : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return false;
    fullScreen_ = kind;
    fullScreenAtNs_ = MonotonicNs();
    return true;
}

void SdlDisplay::LeaveFullScreen() {
    if (fullScreen_ == FullScreen::Off) return;
    LeaveSdlFullScreen();
    fullScreen_ = FullScreen::Off;
    // Hidden, the desktop shows at once instead of a stray window over it.
    SDL_HideWindow(window_);
    Track(activity_.SetShown(false));
    Place(left_, top_, width_, height_);
    path_ = PresentPath::Undecided;
}

void SdlDisplay::DecidePath(int width, int height) {
    // A new path or mode: the blanks start anew, at the mode's rate.
    pacer_.SetRefresh(RefreshRateHz());
    pacer_.Reset();
    if (fullScreen_ == FullScreen::Mode && activity_.State().shown) {
        // A refused switch only shows once the window is up: the mode stays the desktop's.
        if (!DisplayIs(width, height)) {
            modeRefused_ = true;
            EnterFullScreen();
        }
    }
    pathWidth_ = width;
    pathHeight_ = height;
    kept_.WholeAgain();
    UpdateShownArea();
    if (wayland_) {
        path_ = PresentPath::Wayland;
        return;
    }
    // A window cannot go back to its own surface once it has a renderer.
    if (!renderer_ && (onX11_ ? surface_->Usable() : surface_->Fits(width, height))) {
        path_ = PresentPath::WindowSurface;
        return;
    }
    MakeRenderer(width, height);
    path_ = PresentPath::Renderer;
}

void SdlDisplay::MakeRenderer(int width, int height) {
    if (!renderer_) {
        renderer_ = std::make_unique<RendererPresenter>(window_, format_);
        const std::intptr_t before = handle_;
        RefreshHandle();
        if (handle_ != before) {
            // The OpenGL renderer made the window anew, where the window first was.
            SDL_DisplayMode mode{};
            const FullScreen kind = fullScreen_;
            if (kind == FullScreen::Mode) SDL_GetWindowDisplayMode(window_, &mode);
            if (kind != FullScreen::Off &&
                !Cover(kind, {mode.format, mode.w, mode.h, mode.refresh_rate, mode.driverdata}))
                Fail("cannot make the window cover the display");
        }
    }
    renderer_->Prepare(width, height);
}

void SdlDisplay::Draw(const FrameView& frame, std::span<const Rect> changed, bool all,
                      bool waitForRefresh) {
    const int w = frame.width, h = frame.height;
    if (path_ == PresentPath::Undecided || w != pathWidth_ || h != pathHeight_) DecidePath(w, h);
    all = kept_.TakeWhole() || all;
    if (path_ == PresentPath::Renderer) {
        renderer_->Present(frame, waitForRefresh);
        return;
    }
    if (path_ == PresentPath::Wayland) {
        wayland_->Present(frame,
                          {.waitForRefresh = waitForRefresh, .partial = !all, .changed = changed});
        return;
    }
    if (surface_->Present(frame, changed, all)) return;
    // The window's surface changed behind our back into one that cannot take our frames:
    // from now on they go through a renderer.
    DecidePath(w, h);
    if (path_ == PresentPath::Renderer) renderer_->Present(frame, false);
}

void SdlDisplay::ShowKeptFrame() {
    // Away, whatever part of the window is still on the screen shows the last frame too.
    const WindowState& state = activity_.State();
    if (!kept_.Holds() || !state.shown || state.minimised) return;
    if (modeSet_ && (kept_.Width() != modeWidth_ || kept_.Height() != modeHeight_)) return;
    try {
        // Whole where the kept frame says the screen needs it.
        Draw(kept_.View(), {}, false, false);
    } catch (const DriverError&) {
        // Poll and Wait never throw; the next Present meets the same failure and says so.
        kept_.WholeAgain();
    }
}

}  // namespace platform::sdl
