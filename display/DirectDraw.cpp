/*
 * Carries out the program's DirectDraw calls on 16-bit pixel arrays in ordinary memory, and hands
 * finished frames to the platform's display driver. Before a call does its work, Get checks that
 * the object is set, announces the call to an observer and notes any loss of exclusive use. The
 * expected order is exclusive use, display mode, flipping primary, then drawing on the back buffer
 * and Flip, which swaps the two pixel arrays and presents the result. After a loss, surfaces
 * refuse work until RestoreAllSurfaces brings them back blank, and the program has to draw its
 * pictures again.
 */
#include "display/DirectDraw.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "display/Blit.h"
#include "display/BmpDecoder.h"
#include "display/Boundary.h"
#include "display/CallObserver.h"
#include "display/DrawnRecord.h"
#include "display/Text.h"
#include "platform/Platform.h"

namespace dx7 {

namespace {

// No strip needs more; anything larger is refused before it is read.
constexpr std::size_t kMaxBitmapFileBytes = 64 << 20;
// How long a look at a display that is away waits for something to happen (an event, a
// request to end) before it says so. Short enough that nothing waits long on a quiet
// desktop; long enough that a program left in the background uses no processor.
constexpr int kAwayWaitMs = 100;

}  // namespace

using detail::Announce;
using detail::AtBoundary;
using detail::CallText;
using detail::observer;
using detail::Raise;

namespace detail {

// None lasts until SetCooperativeLevel first succeeds. SetDisplayMode and a flipping primary both
// demand Exclusive.
enum class Level { None, Normal, Exclusive };

struct Device;

// One picture in memory, shared by the handles that refer to it. It owns its Device while the
// Device lists surfaces only weakly, so the two form no ownership cycle and the Device outlives
// its surfaces. Whatever writes to pixels must also tell record, or a later clear or flip may pass
// over the pixels that changed.
struct Surface {
    std::shared_ptr<Device> device;
    int width = 0, height = 0;
    std::vector<std::uint16_t> pixels;
    platform::PixelFormat format;
    // Set by Device::Sync. While it is set Get refuses the surface; RestoreAllSurfaces clears it.
    bool lost = false;
    bool primary = false;
    std::shared_ptr<Surface> backBuffer;  // held by a primary
    // Needed beside the key because 0 is itself a valid key value.
    bool hasSourceKey = false;
    std::uint16_t key = 0;
    // Already packed in this surface's format, ready to be written as a pixel.
    std::uint16_t foreColour = 0;
    // Null until SetFont, or until the first DrawText opens the default font.
    std::shared_ptr<text::Font> font;

    // What the pixels hold, which tells a flip where to look for what changed.
    DrawnRecord record;

    // Counted in pixels. Rows have no gap between them, which lets blit::Fill clear a whole
    // surface in one go.
    int Pitch() const { return width; }
    std::uint16_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    std::string Name() const {
        return primary ? std::string("primary")
                       : std::to_string(width) + "x" + std::to_string(height);
    }
};

// The state shared by a DirectDraw7 and the surfaces made from it. The driver pointers are
// borrowed and must stay valid for as long as any of these live, since the destructor may still
// call the display.
struct Device {
    platform::Display* display = nullptr;
    platform::Events* events = nullptr;
    platform::System* system = nullptr;
    platform::Fonts* fonts = nullptr;
    Level level = Level::None;
    // True from a successful SetDisplayMode to a successful RestoreDisplayMode, so the destructor
    // knows whether there is a mode to undo.
    bool modeSet = false;
    int modeWidth = 0, modeHeight = 0;
    // The display's loss count at the last look. Sync compares for difference, not for greater, so
    // a counter that wraps still shows a loss.
    std::uint32_t seenLosses = 0;
    // Holds a loss until TestCooperativeLevel has told the program of it, even if the display is
    // active again by then.
    bool lossUnreported = false;
    std::vector<std::weak_ptr<Surface>> surfaces;
    // Weak, so that once the program lets go of the primary CreateSurface can make another.
    std::weak_ptr<Surface> primary;

    // Members are initialised in the order they are declared. display has to stay above
    // seenLosses, whose initialiser calls through it.
    explicit Device(const platform::Drivers& drivers)
        : display(drivers.display),
          events(drivers.events),
          system(drivers.system),
          fonts(drivers.fonts),
          seenLosses(display->LossCount()) {}

    ~Device() {
        // Released still holding the display (EndIt never ran: an error report, say): the
        // desktop still gets its mode and window back, and a watching test hears of it.
        if (!modeSet && level != Level::Exclusive) return;
        // An exception leaving a destructor would end the program, so a failure here is swallowed.
        try {
            if (observer) observer->OnCall("SafetyNet", "DirectDraw7 released holding the display");
            if (modeSet) display->RestoreDisplayMode();
            if (level == Level::Exclusive) display->SetExclusive(false);
        } catch (...) {
        }
    }

    // The fonts driver may be absent. That shows only when a font is first needed, as a
    // DriverError which AtBoundary turns into the error of the call in progress.
    platform::Fonts& Fonts() const {
        if (!fonts) throw platform::DriverError("no fonts driver is running");
        return *fonts;
    }

    // Notices a loss of exclusive use since the last call.
    void Sync() {
        std::uint32_t losses = display->LossCount();
        if (losses == seenLosses) return;
        seenLosses = losses;
        // Without exclusive use there is nothing to lose: the count is noted as seen, but no
        // surface is marked.
        if (level != Level::Exclusive) return;
        lossUnreported = true;
        ForEachSurface([](Surface& s) { s.lost = true; });
    }

    template <class F>
    void ForEachSurface(F f) {
        // Locking skips surfaces already released and keeps each of the others alive while f works
        // on it.
        for (auto& weak : surfaces)
            if (auto s = weak.lock()) f(*s);
    }

    void Track(const std::shared_ptr<Surface>& s) {
        // Dropping released entries here keeps the list from growing in a program that makes and
        // frees surfaces over and over.
        std::erase_if(surfaces, [](const std::weak_ptr<Surface>& w) { return w.expired(); });
        surfaces.push_back(s);
    }
};

}  // namespace detail

using detail::Device;
using detail::Level;
using detail::Surface;

namespace {

std::shared_ptr<Surface> NewSurface(const std::shared_ptr<Device>& device, std::int32_t width,
                                    std::int32_t height) {
    // Checked before anything is allocated. It also rules out negative sizes, which would turn
    // into huge ones in the size_t product below.
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        Raise(DDERR_INVALIDPARAMS, "surface size " + std::to_string(width) + " x " +
                                       std::to_string(height) + " is out of range");
    auto s = std::make_shared<Surface>();
    s->device = device;
    s->width = width;
    s->height = height;
    s->format = device->display->Format();
    s->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    s->record = detail::DrawnRecord(width, height);
    device->Track(s);
    return s;
}

// Recognises a RECT left at zeros, which BltColorFill and BltFast take to mean the whole surface.
// Another rectangle without area, such as (5, 5, 5, 5), does not count: BltFast refuses that one
// as a source.
bool IsEmpty(const RECT& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

}  // namespace

// ---- DirectX7 --------------------------------------------------------------------

DirectDraw7 DirectX7::DirectDrawCreate(std::string_view guid) {
    return AtBoundary("DirectDrawCreate", DDERR_GENERIC, [&] {
        const platform::Drivers& drivers = platform::Current();
        Announce("DirectDrawCreate",
                 [&] { return CallText("", "DirectDrawCreate").Quote(guid).Done(); });
        if (!guid.empty()) Raise(DDERR_INVALIDPARAMS, "DirectDrawCreate: only the default display");
        DirectDraw7 dd;
        dd.impl_ = std::make_shared<Device>(drivers);
        return dd;
    });
}

std::int32_t DirectX7::TickCount() {
    // Two's-complement conversion: the tick wraps into negative values like the
    // platform's signed millisecond count.
    return AtBoundary("TickCount", DDERR_GENERIC, [] {
        // A count of 2147483648 ms, reached after about 24.9 days, comes back as -2147483648.
        // Differences between two ticks must allow for that jump.
        return static_cast<std::int32_t>(platform::Current().system->TicksMs());
    });
}

// ---- DirectDraw7 -----------------------------------------------------------------

template <class Describe>
Device& DirectDraw7::Get(std::string_view call, Describe&& describe) const {
    if (!impl_)
        Raise(platform::kErrObjectNotSet,
              std::string("Object variable not set (DirectDraw7.").append(call) + ")");
    // The observer comes first, so that a failure it injects leaves the device as it was. Sync
    // follows, so that the body of the call works with an up-to-date loss state.
    Announce(call, describe);
    impl_->Sync();
    return *impl_;
}

void DirectDraw7::SetCooperativeLevel(std::intptr_t hWnd, std::int32_t flags) {
    AtBoundary("SetCooperativeLevel", DDERR_GENERIC, [&] {
        Device& d = Get("SetCooperativeLevel", [&] {
            return CallText("", "SetCooperativeLevel")
                .Hex(static_cast<std::int32_t>(hWnd))
                .Hex(flags)
                .Done();
        });
        if (hWnd == 0 || hWnd != d.display->WindowHandle())
            Raise(DDERR_INVALIDPARAMS, "SetCooperativeLevel: not this program's window");
        // Both bits must be present. The extras are accepted alongside them but change nothing
        // here, and any other bit is refused.
        constexpr std::int32_t kExclusive = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;
        constexpr std::int32_t kExclusiveExtras =
            DDSCL_ALLOWMODEX | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES;
        if (flags == DDSCL_NORMAL) {
            d.display->SetExclusive(false);
            d.level = Level::Normal;
        } else if ((flags & kExclusive) == kExclusive &&
                   (flags & ~(kExclusive | kExclusiveExtras)) == 0) {
            d.display->SetExclusive(true);
            d.level = Level::Exclusive;
            // Losses counted up to this point belong to an earlier hold, so they are written off
            // and the new one starts with nothing to report. Surfaces already marked lost stay so
            // until RestoreAllSurfaces.
            d.seenLosses = d.display->LossCount();
            d.lossUnreported = false;
        } else {
            Raise(DDERR_INVALIDPARAMS, "SetCooperativeLevel: unsupported flags");
        }
    });
}

void DirectDraw7::SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                                 std::int32_t refreshRate, std::int32_t flags) {
    AtBoundary("SetDisplayMode", DDERR_UNSUPPORTEDMODE, [&] {
        Device& d = Get("SetDisplayMode", [&] {
            return CallText("", "SetDisplayMode")
                .Dec(width)
                .Dec(height)
                .Dec(bitsPerPixel)
                .Dec(refreshRate)
                .Hex(flags)
                .Done();
        });
        if (d.level != Level::Exclusive)
            Raise(DDERR_NOEXCLUSIVEMODE, "SetDisplayMode: exclusive use is not held");
        if (bitsPerPixel != 16 || refreshRate != 0 || flags != 0 || width <= 0 || height <= 0 ||
            width > kMaxSurfaceSide || height > kMaxSurfaceSide)
            Raise(DDERR_INVALIDMODE, "SetDisplayMode: unsupported mode " + std::to_string(width) +
                                         " x " + std::to_string(height) + " x " +
                                         std::to_string(bitsPerPixel));
        // Surfaces take the display's format, and keys and colours assume separate RGB
        // channels within 16 bits; anything else would draw wrong colours, so it is refused.
        if (!platform::IsRgb16(d.display->Format()))
            Raise(DDERR_INVALIDPIXELFORMAT,
                  "SetDisplayMode: the display's pixel format is not 16-bit RGB");
        d.display->SetDisplayMode(width, height, bitsPerPixel);
        // Recorded only after the display has taken the mode, so a refused mode leaves the old
        // state standing. CreateSurface takes the primary's size from these fields.
        d.modeSet = true;
        d.modeWidth = width;
        d.modeHeight = height;
    });
}

void DirectDraw7::RestoreDisplayMode() {
    AtBoundary("RestoreDisplayMode", DDERR_GENERIC, [&] {
        Device& d =
            Get("RestoreDisplayMode", [] { return CallText("", "RestoreDisplayMode").Done(); });
        d.display->RestoreDisplayMode();
        // Cleared last: if the display fails to restore, modeSet stays true and the destructor
        // tries again.
        d.modeSet = false;
    });
}

DirectDrawSurface7 DirectDraw7::CreateSurface(DDSURFACEDESC2& desc) {
    return AtBoundary("CreateSurface", DDERR_GENERIC, [&] {
        Device& d =
            Get("CreateSurface", [&] { return CallText("", "CreateSurface").Desc(desc).Done(); });
        if (!(desc.lFlags & DDSD_CAPS)) Raise(DDERR_INVALIDPARAMS, "CreateSurface: no caps given");
        const std::int32_t caps = desc.ddsCaps.lCaps;

        if (caps & DDSCAPS_PRIMARYSURFACE) {
            // The primary must ask for both flip and complex, give a back buffer count and carry
            // no other capability.
            constexpr std::int32_t kChain = DDSCAPS_FLIP | DDSCAPS_COMPLEX;
            if ((caps & kChain) != kChain || !(desc.lFlags & DDSD_BACKBUFFERCOUNT) ||
                (caps & ~(DDSCAPS_PRIMARYSURFACE | kChain)) != 0)
                Raise(DDERR_INVALIDCAPS, "CreateSurface: only a flipping primary is supported");
            if (desc.lBackBufferCount != 1)
                Raise(DDERR_INVALIDPARAMS, "CreateSurface: the chain has exactly one back buffer");
            if (d.level != Level::Exclusive || !d.modeSet)
                Raise(DDERR_NOEXCLUSIVEMODE, "CreateSurface: a flipping chain needs exclusive use");
            if (!d.primary.expired())
                Raise(DDERR_PRIMARYSURFACEALREADYEXISTS, "CreateSurface: a primary already exists");
            // Both surfaces take the size of the display mode; the width and height in desc are
            // not read. d.primary is set only once both exist, so running out of memory halfway
            // leaves no primary on record.
            auto front = NewSurface(impl_, d.modeWidth, d.modeHeight);
            front->primary = true;
            front->backBuffer = NewSurface(impl_, d.modeWidth, d.modeHeight);
            d.primary = front;
            return DirectDrawSurface7(front);
        }
        if (caps != DDSCAPS_OFFSCREENPLAIN)
            Raise(DDERR_INVALIDCAPS, "CreateSurface: unsupported capabilities");
        // Testing for a non-zero result would let a width without a height through, so both bits
        // are compared.
        if ((desc.lFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
            Raise(DDERR_INVALIDPARAMS, "CreateSurface: an off-screen surface needs its size");
        return DirectDrawSurface7(NewSurface(impl_, desc.lWidth, desc.lHeight));
    });
}

DirectDrawSurface7 DirectDraw7::CreateSurfaceFromFile(const std::string& path,
                                                      DDSURFACEDESC2& desc) {
    // Told what became of the read, once it was tried: the system may show why it failed.
    platform::System* reader = nullptr;
    try {
        DirectDrawSurface7 surface = AtBoundary("CreateSurfaceFromFile", DDERR_GENERIC, [&] {
            Device& d = Get("CreateSurfaceFromFile", [&] {
                return CallText("", "CreateSurfaceFromFile").Quote(path).Desc(desc).Done();
            });
            if (!(desc.lFlags & DDSD_CAPS) || desc.ddsCaps.lCaps != DDSCAPS_OFFSCREENPLAIN)
                Raise(DDERR_INVALIDCAPS, "CreateSurfaceFromFile: only off-screen plain surfaces");
            // Set just before the read. A call refused earlier, for its capabilities say, leaves
            // reader null and PictureRead is not called.
            reader = d.system;
            const std::vector<std::uint8_t> file = d.system->ReadFile(path, kMaxBitmapFileBytes);
            try {
                const bmp::Image image = bmp::Decode(file);
                // A size given in desc wins over the picture's own, each side by itself, and
                // Convert stretches to fit. A 600 x 300 picture with only a width of 300 asked for
                // becomes 300 x 300.
                std::int32_t width = (desc.lFlags & DDSD_WIDTH) ? desc.lWidth : image.width;
                std::int32_t height = (desc.lFlags & DDSD_HEIGHT) ? desc.lHeight : image.height;
                DirectDrawSurface7 made(NewSurface(impl_, width, height));
                // Convert returns rows with pitch equal to width, which is the layout Pitch() and
                // Row() count on.
                made.impl_->pixels = bmp::Convert(image, width, height, made.impl_->format);
                // The pixels were replaced as a whole, behind the record's back. Left alone it
                // would still describe the blank surface NewSurface made.
                made.impl_->record.Unknown();
                return made;
            } catch (const bmp::DecodeError& e) {
                Raise(platform::kErrInvalidFileFormat,
                      "Invalid file format: " + d.system->NativePath(path) + ": " + e.what());
            }
        });
        // Error number 0 stands for success. This runs outside AtBoundary, after the surface is
        // complete.
        reader->PictureRead(path, platform::Error(0, ""));
        return surface;
    } catch (const platform::Error& e) {
        if (reader) reader->PictureRead(path, e);
        throw;
    }
}

std::int32_t DirectDraw7::TestCooperativeLevel() {
    if (!impl_)
        Raise(platform::kErrObjectNotSet,
              "Object variable not set (DirectDraw7.TestCooperativeLevel)");
    return AtBoundary("TestCooperativeLevel", DDERR_GENERIC, [&] {
        Device& d = *impl_;
        // An injected failure is this call's status, not an error it raises.
        if (observer)
            if (std::int32_t injected = observer->OnCall(
                    "TestCooperativeLevel", CallText("", "TestCooperativeLevel").Done()))
                return injected;
        d.Sync();
        // Exclusive use never asked for is not held.
        if (d.level != Level::Exclusive) return DDERR_NOEXCLUSIVEMODE;
        // A loss is reported once even if the display is already back. If it went and returned
        // between two looks, this look says it is not held and the next says DD_OK, so the program
        // learns that its surfaces need restoring.
        if (d.lossUnreported) {
            d.lossUnreported = false;
            return DDERR_NOEXCLUSIVEMODE;
        }
        if (d.display->Active()) return DD_OK;
        // Away: the caller will only look again, so let it sleep until there is something
        // to see rather than spin.
        d.events->WaitForEvent(kAwayWaitMs);
        return DDERR_NOEXCLUSIVEMODE;
    });
}

void DirectDraw7::RestoreAllSurfaces() {
    AtBoundary("RestoreAllSurfaces", DDERR_GENERIC, [&] {
        Device& d =
            Get("RestoreAllSurfaces", [] { return CallText("", "RestoreAllSurfaces").Done(); });
        // With exclusive use asked for but the display away, the surfaces stay lost and the
        // program has to try again later.
        if (d.level == Level::Exclusive && !d.display->Active())
            Raise(DDERR_NOEXCLUSIVEMODE, "RestoreAllSurfaces: exclusive use is not held");
        d.ForEachSurface([](Surface& s) {
            if (!s.lost) return;
            s.lost = false;
            // The memory comes back, the picture does not.
            std::fill(s.pixels.begin(), s.pixels.end(), std::uint16_t{0});
            s.record.Filled({0, 0, s.width, s.height}, 0);
        });
    });
}

// ---- DirectDrawSurface7 -------------------------------------------------------------

template <class Describe>
Surface& DirectDrawSurface7::Get(std::string_view call, Describe&& describe) const {
    if (!impl_)
        Raise(platform::kErrObjectNotSet,
              std::string("Object variable not set (DirectDrawSurface7.").append(call) + ")");
    // The text is built inside the lambda, so without an observer nothing is formatted.
    Announce(call, [&] { return describe(CallText(impl_->Name(), call)); });
    // Sync must come before the test of lost: a loss since the last call is then caught by this
    // call, not the next.
    impl_->device->Sync();
    if (impl_->lost) Raise(DDERR_SURFACELOST, std::string(call) + ": surface lost");
    return *impl_;
}

DirectDrawSurface7 DirectDrawSurface7::GetAttachedSurface(const DDSCAPS2& caps) {
    return AtBoundary("GetAttachedSurface", DDERR_GENERIC, [&] {
        Surface& s = Get("GetAttachedSurface", [&](CallText t) {
            return std::move(t.Hex(caps.lCaps).Hex(caps.lCaps2).Hex(caps.lCaps3).Hex(caps.lCaps4))
                .Done();
        });
        if (caps.lCaps != DDSCAPS_BACKBUFFER || caps.lCaps2 || caps.lCaps3 || caps.lCaps4 ||
            !s.backBuffer)
            Raise(DDERR_NOTFOUND, "GetAttachedSurface: no such attached surface");
        // The handle shares ownership of the back buffer and stays right across flips, because
        // Flip swaps the pixels and not the Surface objects.
        return DirectDrawSurface7(s.backBuffer);
    });
}

void DirectDrawSurface7::BltColorFill(const RECT& rect, std::int32_t colour) {
    AtBoundary("BltColorFill", DDERR_GENERIC, [&] {
        Surface& s =
            Get("BltColorFill", [&](CallText t) { return t.Rect(rect).Hex(colour).Done(); });
        const platform::Rect r =
            IsEmpty(rect)
                ? platform::Rect{0, 0, s.width, s.height}
                : platform::Clip({rect.Left, rect.Top, rect.Right, rect.Bottom}, s.width, s.height);
        if (r.Empty()) return;
        // The low 16 bits are written as they are, already in the surface's format, unlike the
        // RGB() value SetForeColor converts.
        const auto value = static_cast<std::uint16_t>(colour);
        // A whole fill in the colour all but the drawn boxes hold already (each frame's clear)
        // need fill only the boxes.
        const bool whole = r == platform::Rect{0, 0, s.width, s.height};
        // If a 640 x 480 surface was cleared to 0 and Drawn() holds one 300 x 60 box, clearing it
        // to 0 again writes 18,000 pixels instead of 307,200. With no boxes it writes none.
        const std::span<const platform::Rect> boxes = whole && s.record.BaseIs(value)
                                                          ? s.record.Drawn()
                                                          : std::span<const platform::Rect>(&r, 1);
        for (const platform::Rect& box : boxes)
            blit::Fill(s.Row(box.top) + box.left, s.Pitch(), box.Width(), box.Height(), value);
        s.record.Filled(r, value);
    });
}

void DirectDrawSurface7::BltFast(std::int32_t x, std::int32_t y, const DirectDrawSurface7& source,
                                 const RECT& srcRect, std::int32_t flags) {
    AtBoundary("BltFast", DDERR_GENERIC, [&] {
        Surface& d = Get("BltFast", [&](CallText t) {
            t.Dec(x).Dec(y).Word(source.impl_ ? source.impl_->Name() : "nothing");
            return t.Rect(srcRect).Hex(flags).Done();
        });
        if (!source.impl_)
            Raise(platform::kErrObjectNotSet, "Object variable not set (BltFast source surface)");
        Surface& s = *source.impl_;
        // Get looked at the destination only, so the source needs its own test.
        if (s.lost) Raise(DDERR_SURFACELOST, "BltFast: source surface lost");
        if (flags & ~(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT))
            Raise(DDERR_UNSUPPORTED, "BltFast: unsupported flags");
        // Only an observer can make the blitter seem busy; the copy below is finished when the
        // call returns.
        if (!(flags & DDBLTFAST_WAIT) && observer && observer->BlitterBusy())
            Raise(DDERR_WASSTILLDRAWING, "BltFast: the blitter is busy");
        const bool keyed = flags & DDBLTFAST_SRCCOLORKEY;
        if (keyed && !s.hasSourceKey)
            Raise(DDERR_NOCOLORKEY, "BltFast: the source has no colour key");

        RECT src = IsEmpty(srcRect) ? RECT{0, 0, s.width, s.height} : srcRect;
        // The source rectangle is refused when it reaches outside, not clipped. This is what keeps
        // the reads below within the source's pixels.
        if (src.Left < 0 || src.Top < 0 || src.Right > s.width || src.Bottom > s.height ||
            src.Left >= src.Right || src.Top >= src.Bottom)
            Raise(DDERR_INVALIDRECT, "BltFast: source rectangle outside the source surface");

        // Clip the destination, moving the source corner with it. 64-bit: x + width may
        // not fit in 32 bits.
        std::int64_t dx0 = x, dy0 = y;
        std::int64_t dx1 = dx0 + (src.Right - src.Left), dy1 = dy0 + (src.Bottom - src.Top);
        std::int64_t cx0 = std::max<std::int64_t>(dx0, 0), cy0 = std::max<std::int64_t>(dy0, 0);
        std::int64_t cx1 = std::min<std::int64_t>(dx1, d.width),
                     cy1 = std::min<std::int64_t>(dy1, d.height);
        // Wholly off the destination is no error, just nothing to draw. For a 300 wide source at x
        // = -20, dx runs from -20 to 280, cx from 0 to 280, so width is 280 and sx starts 20
        // pixels in.
        if (cx0 >= cx1 || cy0 >= cy1) return;
        const int width = static_cast<int>(cx1 - cx0), height = static_cast<int>(cy1 - cy0);
        const int sx = src.Left + static_cast<int>(cx0 - dx0),
                  sy = src.Top + static_cast<int>(cy0 - dy0);

        const std::uint16_t* from = s.Row(sy) + sx;
        std::uint16_t* to = d.Row(static_cast<int>(cy0)) + cx0;
        std::vector<std::uint16_t> staging;
        int fromPitch = s.Pitch();
        if (&s == &d) {
            // A blit within one surface may overlap itself: copy the source out first.
            staging.resize(static_cast<std::size_t>(width) * height);
            // The staged copy is packed, its pitch being its width, so fromPitch has to change
            // along with from.
            blit::Copy(staging.data(), width, from, fromPitch, width, height);
            from = staging.data();
            fromPitch = width;
        }
        if (keyed)
            blit::CopyKeyed(to, d.Pitch(), from, fromPitch, width, height, s.key);
        else
            blit::Copy(to, d.Pitch(), from, fromPitch, width, height);
        // The whole clipped box is recorded, even for a keyed copy that left some of its pixels
        // alone: too large a box costs time, too small a one would leave stale pixels.
        d.record.Drew({static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1),
                       static_cast<int>(cy1)});
    });
}

void DirectDrawSurface7::SetForeColor(std::int32_t colour) {
    AtBoundary("SetForeColor", DDERR_GENERIC, [&] {
        Surface& s = Get("SetForeColor", [&](CallText t) { return t.Hex(colour).Done(); });
        // RGB(255, 128, 0) arrives as 0x0080FF and RgbOfColour turns it into 0xFF8000, the order
        // Pack expects.
        s.foreColour =
            platform::Pack(blit::RgbOfColour(static_cast<std::uint32_t>(colour)), s.format);
    });
}

void DirectDrawSurface7::SetFont(const stdole::IFont& font) {
    AtBoundary("SetFont", DDERR_GENERIC, [&] {
        Surface& s = Get("SetFont", [&](CallText t) {
            char size[32];
            std::snprintf(size, sizeof size, "%g", font.Size);
            return t.Quote(font.Name).Word(size).Done();
        });
        // Written as !(Size > 0) so that a NaN size is refused too; Size <= 0 would let it pass.
        if (font.Name.empty() || !(font.Size > 0) || font.Size > 1000)
            Raise(DDERR_INVALIDPARAMS, "SetFont: the font needs a name and a size");
        // The font is opened here rather than at the first DrawText, so one that cannot be opened
        // fails this call and the surface keeps the font it had.
        s.font = text::Font::Open(s.device->Fonts(), font.Name, font.Size);
    });
}

void DirectDrawSurface7::DrawText(std::int32_t x, std::int32_t y, std::string_view text,
                                  bool atCurrentPosition) {
    AtBoundary("DrawText", DDERR_GENERIC, [&] {
        Surface& s = Get("DrawText", [&](CallText t) {
            return std::move(t.Dec(x).Dec(y).Quote(text).Word(atCurrentPosition ? "true" : "false"))
                .Done();
        });
        if (atCurrentPosition) Raise(DDERR_UNSUPPORTED, "DrawText: only explicit positions");
        if (!s.font) s.font = text::Font::Default(s.device->Fonts());
        s.font->Draw(text::Target{s.pixels.data(), s.Pitch(), s.width, s.height}, x, y, text,
                     s.foreColour);
        // Glyphs may reach past their cell and their advance: a cell's height beyond them on
        // every side.
        const std::int64_t cell = s.font->CellHeight();
        const std::int64_t advance = s.font->MeasureWidth(text);
        const auto clamp = [](std::int64_t v, int limit) {
            return static_cast<int>(std::clamp<std::int64_t>(v, 0, limit));
        };
        // With a cell height of 16 and an advance of 100, text at (10, 20) on a 640 x 480 surface
        // marks left 0, top 4, right 126 and bottom 52. The sums are 64-bit, so positions near the
        // ends of the 32-bit range do not overflow before the clamp.
        const platform::Rect r{clamp(x - cell, s.width), clamp(y - cell, s.height),
                               clamp(x + advance + cell, s.width), clamp(y + 2 * cell, s.height)};
        // Text entirely off the surface clamps to a box without width or height, which is not
        // recorded.
        if (r.left < r.right && r.top < r.bottom) s.record.Drew(r);
    });
}

void DirectDrawSurface7::GetPixelFormat(DDPIXELFORMAT& format) {
    AtBoundary("GetPixelFormat", DDERR_GENERIC, [&] {
        Surface& s = Get("GetPixelFormat", [](CallText t) { return t.Done(); });
        format.lFlags = DDPF_RGB;
        // Fixed, since pixels are stored as 16-bit values. The masks come from the display's
        // format as it was when the surface was made.
        format.lRGBBitCount = 16;
        format.lRBitMask = static_cast<std::int32_t>(s.format.redMask);
        format.lGBitMask = static_cast<std::int32_t>(s.format.greenMask);
        format.lBBitMask = static_cast<std::int32_t>(s.format.blueMask);
    });
}

void DirectDrawSurface7::SetColorKey(std::int32_t flags, const DDCOLORKEY& key) {
    AtBoundary("SetColorKey", DDERR_GENERIC, [&] {
        Surface& s = Get("SetColorKey", [&](CallText t) {
            return t.Hex(flags).Hex(key.low).Hex(key.high).Done();
        });
        if (flags != DDCKEY_SRCBLT) Raise(DDERR_UNSUPPORTED, "SetColorKey: only a source blit key");
        // Checked before the narrowing below, which would otherwise turn 0x1F81F into the
        // valid-looking key 0xF81F.
        if (key.low < 0 || key.low > 0xFFFF || key.high < 0 || key.high > 0xFFFF)
            Raise(DDERR_INVALIDPARAMS, "SetColorKey: the key is not a 16-bit pixel value");
        s.hasSourceKey = true;
        s.key = static_cast<std::uint16_t>(key.low);
    });
}

void DirectDrawSurface7::Flip(const DirectDrawSurface7& target, std::int32_t flags) {
    AtBoundary("Flip", DDERR_GENERIC, [&] {
        Surface& s = Get("Flip", [&](CallText t) {
            return std::move(t.Word(target.impl_ ? target.impl_->Name() : "nothing").Hex(flags))
                .Done();
        });
        if (!s.primary || !s.backBuffer) Raise(DDERR_NOTFLIPPABLE, "Flip: not a flipping primary");
        // A target that is not set means the chain's only back buffer; one that is set must be
        // that same surface.
        if (target.impl_ && target.impl_ != s.backBuffer)
            Raise(DDERR_INVALIDPARAMS, "Flip: not this chain's back buffer");
        if (flags & ~DDFLIP_WAIT) Raise(DDERR_UNSUPPORTED, "Flip: unsupported flags");
        if (s.backBuffer->lost) Raise(DDERR_SURFACELOST, "Flip: back buffer lost");
        platform::Display& display = *s.device->display;
        // With one back buffer the next flip is only taken once the last has been shown.
        if (!(flags & DDFLIP_WAIT) && display.PresentPending())
            Raise(DDERR_WASSTILLDRAWING, "Flip: the last flip has not been shown yet");
        Surface& b = *s.backBuffer;
        // What changed is only known against a primary that still holds the frame shown; the
        // back buffer then holds the frame shown before.
        const bool partial = s.record.Shown();
        // Swapping the vectors exchanges the buffers without copying a pixel. From here s holds
        // the new frame and b the one shown before it, and the records are swapped to match.
        s.pixels.swap(b.pixels);
        s.record.SwapContents(b.record);
        detail::ChangedRects changed;
        std::span<const platform::Rect> bands;
        // Compares the new frame with the one last shown. When partial is false, bands stays empty
        // and the display is told that the frame is not partial.
        if (partial)
            bands = ChangedBands(s.record, s.pixels.data(), b.record, b.pixels.data(), changed);
        // Cleared across Present so that a failure there leaves it false, and the next flip then
        // sends a whole frame rather than changes against one that may never have been shown.
        s.record.SetShown(false);
        display.Present(platform::FrameView{s.pixels.data(), s.Pitch(), s.width, s.height},
                        platform::PresentOptions{.waitForRefresh = (flags & DDFLIP_WAIT) != 0,
                                                 .partial = partial,
                                                 .changed = bands});
        s.record.SetShown(true);
    });
}

// Goes around Get, so no observer hears of it and a lost surface is still readable. The view
// borrows the surface's memory: after a Flip, a view taken earlier from the back buffer points at
// the pixels the primary now holds.
PixelView DirectDrawSurface7::Pixels() const {
    if (!impl_)
        Raise(platform::kErrObjectNotSet, "Object variable not set (DirectDrawSurface7.Pixels)");
    return PixelView{impl_->pixels.data(), impl_->Pitch(), impl_->width, impl_->height};
}

}  // namespace dx7
