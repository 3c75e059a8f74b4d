// platform::Backend on SDL2: one window, full screen while exclusive use is held, and the
// event pump that turns SDL's events into the program's.
#include "platform/sdl/SdlBackend.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include <SDL.h>
#include <SDL_syswm.h>  // last: on X11 it brings Xlib's macros (None, Bool, ...) along
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace platform {

namespace {

constexpr int kMaxSide = 16384;     // pixels; beyond any display
constexpr int kMaxIconSide = 1024;  // pixels
constexpr int kMaxPitch = 1 << 20;  // pixels; keeps pitch * 2 within an int

std::string SdlMessage(const std::string& what) {
    return what + ": " + SDL_GetError();
}

[[noreturn]] void Fail(const std::string& what) {
    throw BackendError(SdlMessage(what));
}

std::string Size(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

bool SameMasks(const SDL_PixelFormat& f, const PixelFormat& want) {
    return f.BytesPerPixel == 2 && f.Rmask == want.redMask && f.Gmask == want.greenMask &&
           f.Bmask == want.blueMask;
}

Uint32 SdlFormat(const PixelFormat& f) {
    return f == kRgb555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
}

void CheckDesc(const WindowDesc& desc) {
    if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxSide || desc.height > kMaxSide)
        throw BackendError("CreateWindow: a " + Size(desc.width, desc.height) +
                           " window cannot be made");
    for (const IconImage& image : desc.icon) {
        if (image.width <= 0 || image.height <= 0 || image.width > kMaxIconSide ||
            image.height > kMaxIconSide)
            throw BackendError("CreateWindow: a " + Size(image.width, image.height) +
                               " icon image cannot be used");
        const auto pixels = static_cast<std::size_t>(image.width) * image.height;
        if (image.argb.size() != pixels)
            throw BackendError("CreateWindow: the " + Size(image.width, image.height) +
                               " icon image holds " + std::to_string(image.argb.size()) +
                               " pixels, not " + std::to_string(pixels));
    }
}

// Left to itself SDL falls back to its offscreen driver and "succeeds" with no display.
// Wayland is left out where it cannot be reached: libwayland would print a complaint of
// its own beside our message.
void PreferRealDrivers() {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool waylandReachable = (runtimeDir && *runtimeDir) || (wayland && *wayland == '/');
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
            (std::strcmp(name, "wayland") == 0 && !waylandReachable))
            continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    // A driver named in SDL_VIDEODRIVER still wins: hints do not override the environment.
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// 16-bit frame pixels as a window's 32-bit ones with 8-bit channels. Widening a channel only
// copies bits, so a pixel's value is its low byte's value ORed with its high byte's: two
// 256-entry tables convert a pixel with two loads.
class Widen32 {
  public:
    void Make(const PixelFormat& from, Uint32 to) {
        int bpp = 0;
        Uint32 r = 0, g = 0, b = 0, a = 0;
        SDL_PixelFormatEnumToMasks(to, &bpp, &r, &g, &b, &a);
        for (std::uint32_t v = 0; v < 256; ++v) {
            low_[v] = Pixel(v, from, r, g, b);
            high_[v] = Pixel(v << 8, from, r, g, b);
        }
    }
    void Rows(void* to, int toPitch, const std::uint16_t* from, int fromPitch, int w, int h) const {
        for (int y = 0; y < h; ++y) {
            auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(to) +
                                                         static_cast<std::ptrdiff_t>(y) * toPitch);
            const std::uint16_t* src = from + static_cast<std::ptrdiff_t>(y) * fromPitch;
            for (int x = 0; x < w; ++x) dst[x] = low_[src[x] & 0xFF] | high_[src[x] >> 8];
        }
    }

  private:
    static std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask, std::uint32_t toMask) {
        if (mask == 0 || toMask == 0) return 0;
        const int bits = std::popcount(mask);
        const std::uint32_t v = (pixel & mask) >> std::countr_zero(mask);
        // The channel's bits repeated down to 8 bits, so full scale stays full scale.
        std::uint32_t wide = bits > 8 ? v >> (bits - 8) : 0;
        for (int shift = 8 - bits; bits <= 8 && shift > -bits; shift -= bits)
            wide |= shift >= 0 ? v << shift : v >> -shift;
        return (wide & 0xFF) << std::countr_zero(toMask);
    }
    static std::uint32_t Pixel(std::uint32_t pixel, const PixelFormat& f, Uint32 r, Uint32 g,
                               Uint32 b) {
        return Channel(pixel, f.redMask, r) | Channel(pixel, f.greenMask, g) |
               Channel(pixel, f.blueMask, b);
    }

    std::uint32_t low_[256] = {};
    std::uint32_t high_[256] = {};
};

const IconImage* Largest(const std::vector<IconImage>& images) {
    const IconImage* largest = nullptr;
    for (const IconImage& image : images)
        if (!largest || image.argb.size() > largest->argb.size()) largest = &image;
    return largest;
}

}  // namespace

struct SdlBackend::Impl {
    enum class FullScreen { Off, Mode, Desktop };

    bool videoUp = false;
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    std::intptr_t handle = 0;
    int left = 0, top = 0, width = 0, height = 0;  // as created; put back on leaving
    PixelFormat format = kRgb565;

    bool exclusive = false;
    bool modeSet = false;
    bool modeRefused = false;  // the system would not switch: scale on the desktop's mode
    int modeWidth = 0, modeHeight = 0;
    FullScreen fullScreen = FullScreen::Off;

    PresentPath path = PresentPath::Undecided;
    int pathWidth = 0, pathHeight = 0;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    Uint32 textureFormat = 0;  // the frame's own, or the window's when converted on upload
    Widen32 widen;             // to textureFormat, when it is the window's
    bool vsyncOn = false;
    bool vsyncSwitchable = true;

    bool shown = false, minimised = false, focused = false;
    std::uint32_t losses = 0;
    bool leftPressed = false;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ~Impl() {
        if (window) {
            // Leaving full screen is what gives the desktop its mode back.
            if (fullScreen != FullScreen::Off) SDL_SetWindowFullscreen(window, 0);
            if (texture) SDL_DestroyTexture(texture);
            if (renderer) SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
        }
        if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    void RequireWindow(const char* call) const {
        if (!window) throw BackendError(std::string(call) + ": the window has not been created");
    }

    bool IsActive() const { return shown && !minimised && focused; }

    template <class Change>
    void Track(Change change) {
        const bool was = IsActive();
        change();
        if (was && !IsActive()) ++losses;
    }

    void RefreshHandle() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info)) {
#if defined(SDL_VIDEO_DRIVER_X11)
            if (info.subsystem == SDL_SYSWM_X11) {
                handle = static_cast<std::intptr_t>(info.info.x11.window);
                return;
            }
#endif
        }
        handle = static_cast<std::intptr_t>(windowId);
    }

    int Display() const {
        const int display = SDL_GetWindowDisplayIndex(window);
        return display < 0 ? 0 : display;
    }

    bool DisplayIs(int w, int h) const {
        SDL_DisplayMode now{};
        return SDL_GetCurrentDisplayMode(Display(), &now) == 0 && now.w == w && now.h == h;
    }

    // Whether a window manager runs on the window's X display (one that follows the
    // freedesktop conventions names its check window on the root). Elsewhere, assume so.
    bool WindowManagerRuns() const {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
        ::Display* x = info.info.x11.display;
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int bits = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        const bool named =
            XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &bits,
                               &count, &left, &data) == Success &&
            data && count == 1;
        if (data) XFree(data);
        return named;
#else
        return true;
#endif
    }

    void Place(int x, int y, int w, int h) {
        SDL_SetWindowPosition(window, x, y);
        SDL_SetWindowSize(window, w, h);
    }

    // Full screen at the mode if the display has exactly that size, else at the desktop's.
    void EnterFullScreen() {
        path = PresentPath::Undecided;
        if (modeSet && !modeRefused) {
            SDL_DisplayMode want{SdlFormat(format), modeWidth, modeHeight, 0, nullptr};
            SDL_DisplayMode got{};
            if (SDL_GetClosestDisplayMode(Display(), &want, &got) && got.w == modeWidth &&
                got.h == modeHeight && Cover(FullScreen::Mode, &got))
                return;
            modeRefused = true;
        }
        if (!Cover(FullScreen::Desktop, nullptr)) Fail("cannot make the window cover the display");
    }

    bool Cover(FullScreen kind, const SDL_DisplayMode* mode) {
        if (fullScreen != FullScreen::Off) SDL_SetWindowFullscreen(window, 0);
        fullScreen = FullScreen::Off;
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(Display(), &bounds) != 0) Fail("cannot read the display's size");
        // Without a window manager X11 leaves a full-screen window where it was, so the
        // window is put over the display first; a window manager would do the same.
        if (kind == FullScreen::Mode)
            Place(bounds.x, bounds.y, mode->w, mode->h);
        else
            Place(bounds.x, bounds.y, bounds.w, bounds.h);
        if (kind == FullScreen::Mode && SDL_SetWindowDisplayMode(window, mode) != 0) return false;
        // With no window manager SDL's full screen changes nothing but waits out a timeout
        // for a change nobody makes (some 100 ms at start, 300 ms at exit). Where no mode
        // switch is needed, the window placed over the display already is full screen.
        if (!WindowManagerRuns() && (kind == FullScreen::Desktop || DisplayIs(mode->w, mode->h))) {
            fullScreen = kind;
            return true;
        }
        if (SDL_SetWindowFullscreen(window, kind == FullScreen::Mode
                                                ? SDL_WINDOW_FULLSCREEN
                                                : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return false;
        fullScreen = kind;
        return true;
    }

    void LeaveFullScreen() {
        if (fullScreen == FullScreen::Off) return;
        SDL_SetWindowFullscreen(window, 0);
        fullScreen = FullScreen::Off;
        // Hidden, the desktop shows at once instead of a stray window over it.
        SDL_HideWindow(window);
        Track([&] { shown = false; });
        Place(left, top, width, height);
        path = PresentPath::Undecided;
    }

    bool SurfaceFits(int w, int h) {
        // Looked at before asking for the surface, which would be made on the spot.
        int windowW = 0, windowH = 0;
        SDL_GetWindowSize(window, &windowW, &windowH);
        if (windowW != w || windowH != h ||
            SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window)) != 2)
            return false;
        const SDL_Surface* surface = SDL_GetWindowSurface(window);
        return surface && surface->w == w && surface->h == h && SameMasks(*surface->format, format);
    }

    void DecidePath(int w, int h) {
        if (fullScreen == FullScreen::Mode && shown) {
            // A refused switch only shows once the window is up: the mode stays the desktop's.
            SDL_DisplayMode now{};
            if (SDL_GetCurrentDisplayMode(Display(), &now) != 0 || now.w != w || now.h != h) {
                modeRefused = true;
                EnterFullScreen();
            }
        }
        pathWidth = w;
        pathHeight = h;
        // A window cannot go back to its own surface once it has a renderer.
        if (!renderer && SurfaceFits(w, h)) {
            path = PresentPath::WindowSurface;
            return;
        }
        MakeRenderer(w, h);
        path = PresentPath::Renderer;
    }

    void MakeRenderer(int w, int h) {
        if (!renderer) {
            renderer = SDL_CreateRenderer(window, -1,
                                          SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
            if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
            if (!renderer) Fail("cannot draw to the window");
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(renderer, &info);
            vsyncOn = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);  // the bars beside the picture
            const std::intptr_t before = handle;
            RefreshHandle();
            if (handle != before) {
                // The OpenGL renderer made the window anew, where the window first was.
                SDL_DisplayMode mode{};
                const FullScreen kind = fullScreen;
                if (kind == FullScreen::Mode) SDL_GetWindowDisplayMode(window, &mode);
                if (kind != FullScreen::Off && !Cover(kind, &mode))
                    Fail("cannot make the window cover the display");
            }
        }
        if (!texture || textureWidth != w || textureHeight != h) {
            if (texture) SDL_DestroyTexture(texture);
            // SDL's software renderer scales from another format through its generic
            // per-pixel blitter (some 160 instructions a pixel); from the window's own
            // format it is a plain stretch. So there the frame is converted on upload.
            textureFormat = SdlFormat(format);
            SDL_RendererInfo info{};
            const Uint32 windowFormat = SDL_GetWindowPixelFormat(window);
            if (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
                SDL_BYTESPERPIXEL(windowFormat) == 4 && !SDL_ISPIXELFORMAT_ALPHA(windowFormat) &&
                SDL_PIXELTYPE(windowFormat) == SDL_PIXELTYPE_PACKED32 &&
                SDL_PIXELLAYOUT(windowFormat) == SDL_PACKEDLAYOUT_8888) {
                textureFormat = windowFormat;
                widen.Make(format, windowFormat);
            }
            texture = SDL_CreateTexture(renderer, textureFormat, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (!texture) Fail("cannot make the " + Size(w, h) + " frame texture");
            textureWidth = w;
            textureHeight = h;
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        }
        if (SDL_RenderSetLogicalSize(renderer, w, h) != 0) Fail("cannot scale the frame");
    }

    void PresentToSurface(const std::uint16_t* pixels, int pitch, int w, int h) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface || surface->w != w || surface->h != h ||
            !SameMasks(*surface->format, format)) {
            // The system reshaped the window behind our back; it is not coming back to
            // this frame's shape, so from now on the frame is scaled.
            DecidePath(w, h);
            if (path == PresentPath::Renderer) PresentWithRenderer(pixels, pitch, false);
            return;
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) Fail("cannot show the frame");
        auto* dst = static_cast<std::uint8_t*>(surface->pixels);
        const auto rowBytes = static_cast<std::size_t>(w) * sizeof(std::uint16_t);
        if (static_cast<std::size_t>(surface->pitch) == rowBytes && pitch == w) {
            std::memcpy(dst, pixels, rowBytes * static_cast<std::size_t>(h));
        } else {
            for (int y = 0; y < h; ++y)
                std::memcpy(dst + static_cast<std::size_t>(y) * surface->pitch,
                            pixels + static_cast<std::size_t>(y) * pitch, rowBytes);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (SDL_UpdateWindowSurface(window) != 0) Fail("cannot show the frame");
    }

    void PresentWithRenderer(const std::uint16_t* pixels, int pitch, bool waitForVsync) {
        if (vsyncSwitchable && vsyncOn != waitForVsync) {
            if (SDL_RenderSetVSync(renderer, waitForVsync ? 1 : 0) == 0)
                vsyncOn = waitForVsync;
            else
                vsyncSwitchable = false;  // this renderer keeps what it was made with
        }
        const int pitchBytes = pitch * static_cast<int>(sizeof(std::uint16_t));
        if (textureFormat == SdlFormat(format)) {
            if (SDL_UpdateTexture(texture, nullptr, pixels, pitchBytes) != 0)
                Fail("cannot show the frame");
        } else {
            void* dst = nullptr;
            int dstPitch = 0;
            if (SDL_LockTexture(texture, nullptr, &dst, &dstPitch) != 0)
                Fail("cannot show the frame");
            widen.Rows(dst, dstPitch, pixels, pitch, textureWidth, textureHeight);
            SDL_UnlockTexture(texture);
        }
        if (SDL_RenderClear(renderer) != 0 ||
            SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0)
            Fail("cannot show the frame");
        SDL_RenderPresent(renderer);
    }

    void OnWindowEvent(const SDL_WindowEvent& e) {
        switch (e.event) {
            case SDL_WINDOWEVENT_SHOWN:
                // Under X without a window manager a shown window may never hear that it
                // has the focus, so it is taken to have it until told otherwise.
                Track([&] { shown = focused = true; });
                break;
            case SDL_WINDOWEVENT_HIDDEN:
                Track([&] { shown = false; });
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                Track([&] { minimised = minimised && !shown; });
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                Track([&] { minimised = true; });
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                Track([&] { minimised = false; });
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                Track([&] { focused = true; });
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                Track([&] { focused = false; });
                break;
            default:
                break;
        }
    }
};

SdlBackend::SdlBackend() : impl_(std::make_unique<Impl>()) {}

SdlBackend::~SdlBackend() = default;

void SdlBackend::CreateWindow(const WindowDesc& desc) {
    Impl& m = *impl_;
    if (m.window) throw BackendError("CreateWindow: the window has been created already");
    CheckDesc(desc);

    // The forms runtime handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that also moves the focus still counts as a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's own surface stays the system's framebuffer (no hidden renderer), so a
    // 16-bit display takes our rows as they are.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A close request arrives once, as the window's event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");

    if (!m.videoUp) {
        PreferRealDrivers();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            const char* display = std::getenv("DISPLAY");
            throw BackendError(SdlMessage("cannot open the display") +
                               (display ? std::string(" (DISPLAY=") + display + ")"
                                        : std::string(" (DISPLAY is not set)")));
        }
        m.videoUp = true;
    }
    const Uint32 flags = SDL_WINDOW_HIDDEN | (desc.borderless ? SDL_WINDOW_BORDERLESS : 0);
    // On a 16-bit desktop the window keeps the display's own visual, so its surface can
    // take our rows. Anywhere else frames go through a renderer, and the window is made
    // for OpenGL up front: the OpenGL renderer would otherwise make the window anew, and
    // with it the handle the program holds.
    SDL_DisplayMode desktop{};
    const SDL_Point corner{desc.left, desc.top};
    const int display = std::max(0, SDL_GetPointDisplayIndex(&corner));
    const bool desktop16 =
        SDL_GetDesktopDisplayMode(display, &desktop) == 0 && SDL_BITSPERPIXEL(desktop.format) <= 16;
    if (!desktop16)
        m.window = SDL_CreateWindow(desc.caption.c_str(), desc.left, desc.top, desc.width,
                                    desc.height, flags | SDL_WINDOW_OPENGL);
    if (!m.window)
        m.window = SDL_CreateWindow(desc.caption.c_str(), desc.left, desc.top, desc.width,
                                    desc.height, flags);
    if (!m.window) Fail("cannot create the window");
    m.windowId = SDL_GetWindowID(m.window);
    m.left = desc.left;
    m.top = desc.top;
    m.width = desc.width;
    m.height = desc.height;
    m.RefreshHandle();

    if (SDL_GetDesktopDisplayMode(m.Display(), &desktop) == 0 &&
        desktop.format == SDL_PIXELFORMAT_RGB555)
        m.format = kRgb555;

    if (const IconImage* icon = Largest(desc.icon)) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(icon->argb.data()), icon->width, icon->height, 32,
            icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) Fail("cannot make the window icon");
        SDL_SetWindowIcon(m.window, surface);
        SDL_FreeSurface(surface);
    }
}

void SdlBackend::ShowWindow() {
    Impl& m = *impl_;
    m.RequireWindow("ShowWindow");
    SDL_ShowWindow(m.window);
    SDL_RaiseWindow(m.window);
    // Without a window manager nobody else hands out the focus; elsewhere this may be
    // refused, which is fine.
    SDL_SetWindowInputFocus(m.window);
    m.Track([&] {
        m.shown = m.focused = true;
        m.minimised = false;
    });
    // Only now does a mode switch happen, or turn out to be refused.
    if (m.modeSet) m.DecidePath(m.modeWidth, m.modeHeight);
}

std::intptr_t SdlBackend::WindowHandle() const {
    return impl_->handle;
}

void SdlBackend::SetExclusive(bool exclusive) {
    Impl& m = *impl_;
    m.RequireWindow("SetExclusive");
    if (exclusive == m.exclusive) return;
    m.exclusive = exclusive;
    if (exclusive) {
        m.EnterFullScreen();
    } else {
        m.modeSet = false;  // leaving full screen gives the mode back as well
        m.LeaveFullScreen();
    }
}

void SdlBackend::SetDisplayMode(int width, int height, int bitsPerPixel) {
    Impl& m = *impl_;
    m.RequireWindow("SetDisplayMode");
    if (bitsPerPixel != 16)
        throw BackendError("SetDisplayMode: only 16-bit modes can be had, not " +
                           std::to_string(bitsPerPixel) + "-bit");
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw BackendError("SetDisplayMode: there is no " + Size(width, height) + " mode");
    if (!m.exclusive) throw BackendError("SetDisplayMode: needs exclusive use of the display");
    if (m.modeSet && m.modeWidth == width && m.modeHeight == height) return;
    m.modeSet = true;
    m.modeRefused = false;
    m.modeWidth = width;
    m.modeHeight = height;
    m.EnterFullScreen();
    m.DecidePath(width, height);
}

void SdlBackend::RestoreDisplayMode() {
    Impl& m = *impl_;
    m.RequireWindow("RestoreDisplayMode");
    if (!m.modeSet) return;
    m.modeSet = false;
    if (m.exclusive) m.EnterFullScreen();  // still covering the display, at its own mode
}

PixelFormat SdlBackend::Format() const {
    return impl_->format;
}

void SdlBackend::Present(const std::uint16_t* pixels, int pitchPixels, int width, int height,
                         bool waitForVsync) {
    Impl& m = *impl_;
    m.RequireWindow("Present");
    if (!pixels) throw BackendError("Present: no pixels were given");
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw BackendError("Present: a " + Size(width, height) + " frame cannot be shown");
    if (pitchPixels < width || pitchPixels > kMaxPitch)
        throw BackendError("Present: a pitch of " + std::to_string(pitchPixels) +
                           " pixels does not fit a width of " + std::to_string(width));
    if (m.modeSet && (width != m.modeWidth || height != m.modeHeight))
        throw BackendError("Present: a " + Size(width, height) + " frame on a " +
                           Size(m.modeWidth, m.modeHeight) + " display mode");
    if (!m.shown || m.minimised) return;  // nothing of the window is on the screen
    if (m.path == PresentPath::Undecided || width != m.pathWidth || height != m.pathHeight)
        m.DecidePath(width, height);
    if (m.path == PresentPath::WindowSurface)
        m.PresentToSurface(pixels, pitchPixels, width, height);
    else
        m.PresentWithRenderer(pixels, pitchPixels, waitForVsync);
}

bool SdlBackend::Active() const {
    return impl_->IsActive();
}

std::uint32_t SdlBackend::LossCount() const {
    return impl_->losses;
}

bool SdlBackend::PollEvent(Event& event) {
    Impl& m = *impl_;
    if (!m.window) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                event = Event::Close;
                return true;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != m.windowId) break;
                m.OnWindowEvent(e.window);
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    event = Event::Paint;
                    return true;
                }
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    event = Event::Close;
                    return true;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    m.leftPressed = e.button.windowID == m.windowId;
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                if (std::exchange(m.leftPressed, false) && e.button.windowID == m.windowId) {
                    event = Event::Click;
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

std::uint32_t SdlBackend::TicksMs() {
    // Time since boot, like the platform's tick: it starts large and wraps after 49.7
    // days of uptime, not of the program's own life.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

SdlBackend::PresentPath SdlBackend::CurrentPresentPath() const {
    return impl_->path;
}

}  // namespace platform
