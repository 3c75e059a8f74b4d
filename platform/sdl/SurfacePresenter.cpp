/*
 * Draws frames into the window's surface and sends the drawn rectangles to the screen, or does the
 * same with an image of its own where SDL gives no surface. Usable settles which way is taken, so
 * it comes before the first frame, and once the own image is chosen it stays. Both ways share one
 * scaler and one byte count; when the scaler no longer fits the sizes or the target, it is set up
 * again and the whole frame is drawn.
 */
#include "platform/sdl/SurfacePresenter.h"

#include <bit>
#include <cstddef>
#include <string>

#include <SDL.h>

#include "platform/DriverError.h"
#include "platform/sdl/SdlFail.h"

namespace platform::sdl {

namespace {

// The surface as the scaler's target; bytesPerPixel 0 when it cannot be one.
ScalerTarget TargetOf(SDL_Surface* surface, const PixelFormat& f) {
    const SDL_PixelFormat& s = *surface->format;
    ScalerTarget t{surface->pixels, surface->pitch, surface->w, surface->h, 0, {}};
    if (s.BytesPerPixel == 2 && s.Rmask == f.redMask && s.Gmask == f.greenMask &&
        s.Bmask == f.blueMask)
        t.bytesPerPixel = 2;
    // A channel counts as 8 bits wide when its mask, shifted down to bit 0, is exactly 0xFF:
    // 0x00FF0000 shifts by 16 and passes, while a 10-bit mask such as 0x3FF00000 gives 0x3FF and
    // fails.
    const auto channel8 = [](std::uint32_t mask) {
        return mask != 0 && (mask >> std::countr_zero(mask)) == 0xFF;
    };
    if (s.BytesPerPixel == 4 && channel8(s.Rmask) && channel8(s.Gmask) && channel8(s.Bmask)) {
        t.bytesPerPixel = 4;
        t.wide = {s.Rmask, s.Gmask, s.Bmask};
    }
    return t;
}

}  // namespace

bool SurfacePresenter::Usable() {
    if (ownImage_) return true;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface && TargetOf(surface, format_).bytesPerPixel != 0) return true;
    // Our own image is tried only when SDL has no surface at all. A surface of an unsuitable
    // format gives false instead.
    ownImage_ = !surface && image_.Take(window_);
    return ownImage_;
}

// The cheap questions come first, since asking SDL for the surface makes one: a window that is not
// 2 bytes a pixel is turned down before that.
bool SurfacePresenter::Fits(int width, int height) const {
    int windowW = 0, windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    if (windowW != width || windowH != height ||
        !(area_.Empty() || area_ == Rect{0, 0, width, height}) ||
        SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window_)) != 2)
        return false;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    return surface && surface->w == width && surface->h == height &&
           TargetOf(surface, format_).bytesPerPixel == 2;
}

bool SurfacePresenter::Present(const FrameView& frame, std::span<const Rect> changed, bool all) {
    if (ownImage_) return PresentImage(frame, changed, all);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    ScalerTarget target = TargetOf(surface, format_);
    if (target.bytesPerPixel == 0) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) Fail("cannot show the frame");
    // Only what the screen shows of the window is the scaler's.
    Rect shown = Clip(area_, surface->w, surface->h);
    if (shown.Empty()) shown = {0, 0, surface->w, surface->h};
    // The address is worked out after the lock, as a surface that must be locked has valid pixels
    // only then. With 4 bytes a pixel, a pitch of 2560 and an area starting at (10, 2), the offset
    // is 2 * 2560 + 10 * 4 = 5160 bytes.
    target.pixels = static_cast<char*>(surface->pixels) +
                    static_cast<std::ptrdiff_t>(shown.top) * surface->pitch +
                    static_cast<std::ptrdiff_t>(shown.left) * target.bytesPerPixel;
    target.width = shown.right - shown.left;
    target.height = shown.bottom - shown.top;
    // A new surface (the window was resized, or made anew) holds nothing of ours yet.
    if (surface != surface_ || !scaler_.Fits(frame.width, frame.height, target)) {
        scaler_.Configure(frame.width, frame.height, format_, target);
        surface_ = surface;
        all = true;
    }
    const std::span<const Rect> drawn =
        all ? scaler_.DrawAll(frame, target) : scaler_.Draw(frame, changed, target);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (drawn.empty()) return true;
    Count(drawn, target);
    SDL_Rect rects[Scaler::kMaxRects];
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Rect& r = drawn[i];
        // The scaler counts from the corner of the shown area, SDL from that of the window, so the
        // corner is added back.
        rects[i] = {shown.left + r.left, shown.top + r.top, r.right - r.left, r.bottom - r.top};
    }
    if (SDL_UpdateWindowSurfaceRects(window_, rects, static_cast<int>(drawn.size())) != 0)
        Fail("cannot show the frame");
    return true;
}

bool SurfacePresenter::PresentImage(const FrameView& frame, std::span<const Rect> changed,
                                    bool all) {
    const ScalerTarget target = image_.Target(format_);
    // Unlike Present, which returns false without a surface, this path has nothing to fall back on
    // and throws.
    if (!target.pixels) throw DriverError("cannot show the frame: no image of the window's size");
    if (!scaler_.Fits(frame.width, frame.height, target)) {
        scaler_.Configure(frame.width, frame.height, format_, target);
        all = true;
    }
    const std::span<const Rect> drawn =
        all ? scaler_.DrawAll(frame, target) : scaler_.Draw(frame, changed, target);
    Count(drawn, target);
    image_.Send(drawn);
    return true;
}

void SurfacePresenter::Count(std::span<const Rect> drawn, const ScalerTarget& target) {
    for (const Rect& r : drawn)
        bytesSent_ += static_cast<std::uint64_t>(r.right - r.left) *
                      static_cast<std::uint64_t>(r.bottom - r.top) *
                      static_cast<std::uint64_t>(target.bytesPerPixel);
}

}  // namespace platform::sdl
