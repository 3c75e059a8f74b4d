// DirectDraw 7 as the program uses it: the root object, the display object and its
// surfaces, over 16-bit software surfaces and the platform's drivers. Object types are
// references, like the automation objects they stand for: copies share one object,
// an empty reference raises platform::kErrObjectNotSet when called, and an object lives while any
// reference holds it. Every failing call raises platform::Error at the call; none
// returns a code, except TestCooperativeLevel, whose status is its result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "display/StdFont.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

namespace dx7 {

// ---- status and error numbers -------------------------------------------------

constexpr std::int32_t MakeDDHResult(int code) {
    return static_cast<std::int32_t>(0x88760000u + static_cast<std::uint32_t>(code));
}

inline constexpr std::int32_t DD_OK = 0;
inline constexpr std::int32_t DDERR_GENERIC = platform::kErrFail;
inline constexpr std::int32_t DDERR_UNSUPPORTED = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::int32_t DDERR_OUTOFMEMORY = static_cast<std::int32_t>(0x8007000Eu);
inline constexpr std::int32_t DDERR_INVALIDPARAMS = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t DDERR_INVALIDCAPS = MakeDDHResult(100);
inline constexpr std::int32_t DDERR_INVALIDMODE = MakeDDHResult(120);
inline constexpr std::int32_t DDERR_INVALIDPIXELFORMAT = MakeDDHResult(145);
inline constexpr std::int32_t DDERR_INVALIDRECT = MakeDDHResult(150);
inline constexpr std::int32_t DDERR_NOCOLORKEY = MakeDDHResult(215);
inline constexpr std::int32_t DDERR_NOEXCLUSIVEMODE = MakeDDHResult(225);
inline constexpr std::int32_t DDERR_NOTFOUND = MakeDDHResult(255);
inline constexpr std::int32_t DDERR_SURFACELOST = MakeDDHResult(450);
inline constexpr std::int32_t DDERR_WASSTILLDRAWING = MakeDDHResult(540);
inline constexpr std::int32_t DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDDHResult(564);
inline constexpr std::int32_t DDERR_NOTFLIPPABLE = MakeDDHResult(582);
inline constexpr std::int32_t DDERR_UNSUPPORTEDMODE = MakeDDHResult(590);

// The largest side of a surface and of a display mode: DirectDraw's own rule, below the
// display's (platform::kMaxDisplaySide), so that a bad description cannot ask for gigabytes.
inline constexpr std::int32_t kMaxSurfaceSide = 8192;

// ---- flags ----------------------------------------------------------------------

inline constexpr std::int32_t DDSCL_FULLSCREEN = 0x1;
inline constexpr std::int32_t DDSCL_ALLOWREBOOT = 0x2;
inline constexpr std::int32_t DDSCL_NOWINDOWCHANGES = 0x4;
inline constexpr std::int32_t DDSCL_NORMAL = 0x8;
inline constexpr std::int32_t DDSCL_EXCLUSIVE = 0x10;
inline constexpr std::int32_t DDSCL_ALLOWMODEX = 0x40;

inline constexpr std::int32_t DDSD_CAPS = 0x1;
inline constexpr std::int32_t DDSD_HEIGHT = 0x2;
inline constexpr std::int32_t DDSD_WIDTH = 0x4;
inline constexpr std::int32_t DDSD_BACKBUFFERCOUNT = 0x20;

inline constexpr std::int32_t DDSCAPS_BACKBUFFER = 0x4;
inline constexpr std::int32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr std::int32_t DDSCAPS_FLIP = 0x10;
inline constexpr std::int32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr std::int32_t DDSCAPS_PRIMARYSURFACE = 0x200;

inline constexpr std::int32_t DDBLTFAST_NOCOLORKEY = 0x0;
inline constexpr std::int32_t DDBLTFAST_SRCCOLORKEY = 0x1;
inline constexpr std::int32_t DDBLTFAST_WAIT = 0x10;

inline constexpr std::int32_t DDFLIP_WAIT = 0x1;

inline constexpr std::int32_t DDCKEY_SRCBLT = 0x8;

inline constexpr std::int32_t DDPF_RGB = 0x40;

// ---- records ----------------------------------------------------------------------

// Right and Bottom are exclusive. An all-zero RECT stands for the whole surface.
struct RECT {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

struct DDSCAPS2 {
    std::int32_t lCaps = 0;
    std::int32_t lCaps2 = 0;
    std::int32_t lCaps3 = 0;
    std::int32_t lCaps4 = 0;
};

struct DDSURFACEDESC2 {
    std::int32_t lFlags = 0;
    std::int32_t lHeight = 0;
    std::int32_t lWidth = 0;
    std::int32_t lBackBufferCount = 0;
    DDSCAPS2 ddsCaps;
};

struct DDCOLORKEY {
    std::int32_t low = 0;
    std::int32_t high = 0;
};

struct DDPIXELFORMAT {
    std::int32_t lFlags = 0;
    std::int32_t lRGBBitCount = 0;
    std::int32_t lRBitMask = 0;
    std::int32_t lGBitMask = 0;
    std::int32_t lBBitMask = 0;
};

namespace detail {
struct Device;
struct Surface;
}  // namespace detail

// Read-only view of a surface's pixels, for tests and tools (not part of the calls
// the program makes).
struct PixelView {
    const std::uint16_t* pixels = nullptr;
    int pitch = 0;  // in pixels
    int width = 0;
    int height = 0;
    std::uint16_t At(int x, int y) const { return pixels[y * pitch + x]; }
};

class DirectDrawSurface7 {
  public:
    DirectDrawSurface7() = default;
    DirectDrawSurface7(std::nullptr_t) {}
    explicit operator bool() const { return impl_ != nullptr; }

    // DDSCAPS_BACKBUFFER on a primary gives its back buffer; DDERR_NOTFOUND otherwise.
    DirectDrawSurface7 GetAttachedSurface(const DDSCAPS2& caps);
    // Fills the rectangle, clipped to the surface, with a raw pixel value.
    void BltColorFill(const RECT& rect, std::int32_t colour);
    // Copies `srcRect` of `source` to (x, y), clipped to this surface. The source
    // rectangle must lie inside the source (DDERR_INVALIDRECT). DDBLTFAST_SRCCOLORKEY
    // skips source pixels equal to the source's key; DDBLTFAST_WAIT waits out a busy
    // blitter, without it a busy blitter raises DDERR_WASSTILLDRAWING.
    void BltFast(std::int32_t x, std::int32_t y, const DirectDrawSurface7& source,
                 const RECT& srcRect, std::int32_t flags);
    // The colour (an RGB value) of later DrawText calls.
    void SetForeColor(std::int32_t colour);
    // The font of later DrawText calls; a surface whose font was never set uses the
    // default surface font.
    void SetFont(const stdole::IFont& font);
    // Draws only the glyphs, the text cell's top-left corner at (x, y).
    void DrawText(std::int32_t x, std::int32_t y, std::string_view text, bool atCurrentPosition);
    void GetPixelFormat(DDPIXELFORMAT& format);
    // DDCKEY_SRCBLT sets the key BltFast tests.
    void SetColorKey(std::int32_t flags, const DDCOLORKEY& key);
    // Shows the back buffer: the primary and its back buffer swap memory and the new
    // front is presented. DDFLIP_WAIT waits until the display accepts the frame.
    void Flip(const DirectDrawSurface7& target, std::int32_t flags);

    PixelView Pixels() const;

  private:
    friend class DirectDraw7;
    explicit DirectDrawSurface7(std::shared_ptr<detail::Surface> impl) : impl_(std::move(impl)) {}
    template <class Describe>
    detail::Surface& Get(std::string_view call, Describe&& describe) const;

    std::shared_ptr<detail::Surface> impl_;
};

class DirectDraw7 {
  public:
    DirectDraw7() = default;
    DirectDraw7(std::nullptr_t) {}
    explicit operator bool() const { return impl_ != nullptr; }

    // DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE (optionally with DDSCL_ALLOWMODEX) takes
    // exclusive full-screen use for the window; DDSCL_NORMAL gives it back.
    void SetCooperativeLevel(std::intptr_t hWnd, std::int32_t flags);
    // Only 16 bits per pixel; refresh 0 means the default rate.
    void SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                        std::int32_t refreshRate, std::int32_t flags);
    void RestoreDisplayMode();
    // A primary flipping chain (one back buffer) or an off-screen plain surface.
    DirectDrawSurface7 CreateSurface(DDSURFACEDESC2& desc);
    // An off-screen surface of the described size holding the bitmap read from `path`,
    // scaled to that size (nearest pixel) if the file's picture differs.
    DirectDrawSurface7 CreateSurfaceFromFile(const std::string& path, DDSURFACEDESC2& desc);
    // DD_OK exactly while exclusive use is held and the display is usable;
    // DDERR_NOEXCLUSIVEMODE otherwise. A loss is reported at least once even if the
    // window has been given back before the next call.
    std::int32_t TestCooperativeLevel();
    // Gives lost surfaces their memory back, not their contents.
    void RestoreAllSurfaces();

  private:
    friend class DirectX7;
    template <class Describe>
    detail::Device& Get(std::string_view call, Describe&& describe) const;

    std::shared_ptr<detail::Device> impl_;
};

class DirectX7 {
  public:
    // "" is the default display.
    DirectDraw7 DirectDrawCreate(std::string_view guid);
    // Milliseconds, signed 32-bit, wrapping.
    std::int32_t TickCount();
};

}  // namespace dx7
