#include "display/DirectDraw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "display/Blit.h"
#include "display/BmpDecoder.h"
#include "display/Text.h"
#include "platform/Backend.h"

namespace dx7 {

namespace {

// Large enough for any display mode; keeps a bad description from asking for gigabytes.
constexpr std::int32_t kMaxSurfaceSide = 8192;
// No strip needs more; anything larger is refused before it is read.
constexpr off_t kMaxBitmapFileBytes = 64 << 20;

[[noreturn]] void Raise(std::int32_t number, const std::string& what) {
    throw platform::Error(number, what);
}

}  // namespace

namespace detail {

enum class Level { None, Normal, Exclusive };

struct Device;

struct Surface {
    std::shared_ptr<Device> device;
    int width = 0, height = 0;
    std::vector<std::uint16_t> pixels;
    platform::PixelFormat format;
    bool lost = false;
    bool primary = false;
    std::shared_ptr<Surface> backBuffer;  // held by a primary
    bool hasSourceKey = false;
    std::uint16_t key = 0;
    std::uint16_t foreColour = 0;
    std::shared_ptr<text::Font> font;

    int Pitch() const { return width; }
    std::uint16_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

struct Device {
    platform::Backend* backend = nullptr;
    Level level = Level::None;
    bool modeSet = false;
    int modeWidth = 0, modeHeight = 0;
    std::uint32_t seenLosses = 0;
    bool lossUnreported = false;
    std::vector<std::weak_ptr<Surface>> surfaces;
    std::weak_ptr<Surface> primary;

    explicit Device(platform::Backend& b) : backend(&b), seenLosses(b.LossCount()) {}

    ~Device() {
        // Released without EndIt having run (an error report, say): the desktop still
        // gets its mode and window back.
        try {
            if (modeSet) backend->RestoreDisplayMode();
            if (level == Level::Exclusive) backend->SetExclusive(false);
        } catch (...) {
        }
    }

    // Every call starts here: it lets the backend log or fail it, and notices a loss
    // of exclusive use since the last call. The name's length is known where it is written,
    // so no call measures it.
    void Enter(std::string_view call) {
        std::int32_t injected = backend->OnCall(call);
        if (injected != DD_OK) Raise(injected, std::string(call) + " failed");
        Sync();
    }

    void Sync() {
        std::uint32_t losses = backend->LossCount();
        if (losses == seenLosses) return;
        seenLosses = losses;
        if (level != Level::Exclusive) return;
        lossUnreported = true;
        ForEachSurface([](Surface& s) { s.lost = true; });
    }

    template <class F>
    void ForEachSurface(F f) {
        for (auto& weak : surfaces)
            if (auto s = weak.lock()) f(*s);
    }

    void Track(const std::shared_ptr<Surface>& s) {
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
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        Raise(DDERR_INVALIDPARAMS, "surface size " + std::to_string(width) + " x " +
                                       std::to_string(height) + " is out of range");
    auto s = std::make_shared<Surface>();
    s->device = device;
    s->width = width;
    s->height = height;
    s->format = device->backend->Format();
    try {
        s->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        Raise(DDERR_OUTOFMEMORY, "out of memory for a surface");
    }
    device->Track(s);
    return s;
}

// Clips a destination rectangle to the surface; false when nothing is left.
bool ClipToSurface(RECT& r, int width, int height) {
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, width);
    r.Bottom = std::min(r.Bottom, height);
    return r.Left < r.Right && r.Top < r.Bottom;
}

bool IsEmpty(const RECT& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

std::string ReadWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT || e == ENOTDIR) Raise(kErrFileNotFound, "File not found: " + path);
        Raise(kErrFileAccess, "Path/File access error: " + path + ": " + std::strerror(e));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Raise(kErrFileAccess, "Path/File access error: " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        Raise(kErrFileAccess, "Path/File access error: " + path + ": not a regular file");
    if (st.st_size > kMaxBitmapFileBytes)
        Raise(kErrInvalidFileFormat, "Invalid file format: " + path + ": file too large (" +
                                         std::to_string(st.st_size) + " bytes)");
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            Raise(kErrFileAccess, "Path/File access error: " + path + ": " + std::strerror(errno));
        if (n == 0) break;  // shrank while being read
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

}  // namespace

// ---- DirectX7 --------------------------------------------------------------------

DirectDraw7 DirectX7::DirectDrawCreate(std::string_view guid) {
    platform::Backend* backend = nullptr;
    try {
        backend = &platform::Current();
    } catch (const platform::BackendError& e) {
        Raise(DDERR_GENERIC, std::string("DirectDrawCreate: ") + e.what());
    }
    if (std::int32_t injected = backend->OnCall("DirectDrawCreate"))
        Raise(injected, "DirectDrawCreate failed");
    if (!guid.empty()) Raise(DDERR_INVALIDPARAMS, "DirectDrawCreate: only the default display");
    DirectDraw7 dd;
    dd.impl_ = std::make_shared<Device>(*backend);
    return dd;
}

std::int32_t DirectX7::TickCount() {
    // Two's-complement conversion: the tick wraps into negative values like the
    // platform's signed millisecond count.
    return static_cast<std::int32_t>(platform::Current().TicksMs());
}

// ---- DirectDraw7 -----------------------------------------------------------------

Device& DirectDraw7::Get(std::string_view call) const {
    if (!impl_)
        Raise(kErrObjectNotSet,
              std::string("Object variable not set (DirectDraw7.").append(call) + ")");
    impl_->Enter(call);
    return *impl_;
}

void DirectDraw7::SetCooperativeLevel(std::intptr_t hWnd, std::int32_t flags) {
    Device& d = Get("SetCooperativeLevel");
    if (hWnd == 0 || hWnd != d.backend->WindowHandle())
        Raise(DDERR_INVALIDPARAMS, "SetCooperativeLevel: not this program's window");
    constexpr std::int32_t kExclusive = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;
    constexpr std::int32_t kExclusiveExtras =
        DDSCL_ALLOWMODEX | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES;
    try {
        if (flags == DDSCL_NORMAL) {
            d.backend->SetExclusive(false);
            d.level = Level::Normal;
        } else if ((flags & kExclusive) == kExclusive &&
                   (flags & ~(kExclusive | kExclusiveExtras)) == 0) {
            d.backend->SetExclusive(true);
            d.level = Level::Exclusive;
            d.seenLosses = d.backend->LossCount();
            d.lossUnreported = false;
        } else {
            Raise(DDERR_INVALIDPARAMS, "SetCooperativeLevel: unsupported flags");
        }
    } catch (const platform::BackendError& e) {
        Raise(DDERR_GENERIC, std::string("SetCooperativeLevel: ") + e.what());
    }
}

void DirectDraw7::SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                                 std::int32_t refreshRate, std::int32_t flags) {
    Device& d = Get("SetDisplayMode");
    if (d.level != Level::Exclusive)
        Raise(DDERR_NOEXCLUSIVEMODE, "SetDisplayMode: exclusive use is not held");
    if (bitsPerPixel != 16 || refreshRate != 0 || flags != 0 || width <= 0 || height <= 0 ||
        width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        Raise(DDERR_INVALIDMODE, "SetDisplayMode: unsupported mode " + std::to_string(width) +
                                     " x " + std::to_string(height) + " x " +
                                     std::to_string(bitsPerPixel));
    // Surfaces take the display's format, and keys and colours assume separate RGB
    // channels within 16 bits; anything else would draw wrong colours, so it is refused.
    const platform::PixelFormat f = d.backend->Format();
    if (!f.redMask || !f.greenMask || !f.blueMask || (f.redMask & f.greenMask) ||
        (f.redMask & f.blueMask) || (f.greenMask & f.blueMask) ||
        ((f.redMask | f.greenMask | f.blueMask) >> 16))
        Raise(DDERR_INVALIDPIXELFORMAT,
              "SetDisplayMode: the display's pixel format is not 16-bit RGB");
    try {
        d.backend->SetDisplayMode(width, height, bitsPerPixel);
    } catch (const platform::BackendError& e) {
        Raise(DDERR_UNSUPPORTEDMODE, std::string("SetDisplayMode: ") + e.what());
    }
    d.modeSet = true;
    d.modeWidth = width;
    d.modeHeight = height;
}

void DirectDraw7::RestoreDisplayMode() {
    Device& d = Get("RestoreDisplayMode");
    try {
        d.backend->RestoreDisplayMode();
    } catch (const platform::BackendError& e) {
        Raise(DDERR_GENERIC, std::string("RestoreDisplayMode: ") + e.what());
    }
    d.modeSet = false;
}

DirectDrawSurface7 DirectDraw7::CreateSurface(DDSURFACEDESC2& desc) {
    Device& d = Get("CreateSurface");
    if (!(desc.lFlags & DDSD_CAPS)) Raise(DDERR_INVALIDPARAMS, "CreateSurface: no caps given");
    const std::int32_t caps = desc.ddsCaps.lCaps;

    if (caps & DDSCAPS_PRIMARYSURFACE) {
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
        auto front = NewSurface(impl_, d.modeWidth, d.modeHeight);
        front->primary = true;
        front->backBuffer = NewSurface(impl_, d.modeWidth, d.modeHeight);
        d.primary = front;
        return DirectDrawSurface7(front);
    }
    if (caps != DDSCAPS_OFFSCREENPLAIN)
        Raise(DDERR_INVALIDCAPS, "CreateSurface: unsupported capabilities");
    if ((desc.lFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
        Raise(DDERR_INVALIDPARAMS, "CreateSurface: an off-screen surface needs its size");
    return DirectDrawSurface7(NewSurface(impl_, desc.lWidth, desc.lHeight));
}

DirectDrawSurface7 DirectDraw7::CreateSurfaceFromFile(const std::string& path,
                                                      DDSURFACEDESC2& desc) {
    Get("CreateSurfaceFromFile");
    if (!(desc.lFlags & DDSD_CAPS) || desc.ddsCaps.lCaps != DDSCAPS_OFFSCREENPLAIN)
        Raise(DDERR_INVALIDCAPS, "CreateSurfaceFromFile: only off-screen plain surfaces");
    std::string file = ReadWholeFile(path);
    bmp::Image image;
    try {
        image =
            bmp::Decode(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    } catch (const bmp::DecodeError& e) {
        Raise(kErrInvalidFileFormat, "Invalid file format: " + path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        Raise(DDERR_OUTOFMEMORY, "out of memory reading " + path);
    }
    std::int32_t width = (desc.lFlags & DDSD_WIDTH) ? desc.lWidth : image.width;
    std::int32_t height = (desc.lFlags & DDSD_HEIGHT) ? desc.lHeight : image.height;
    DirectDrawSurface7 surface(NewSurface(impl_, width, height));
    try {
        surface.impl_->pixels = bmp::Convert(image, width, height, surface.impl_->format);
    } catch (const bmp::DecodeError& e) {
        Raise(kErrInvalidFileFormat, "Invalid file format: " + path + ": " + e.what());
    }
    return surface;
}

std::int32_t DirectDraw7::TestCooperativeLevel() {
    if (!impl_)
        Raise(kErrObjectNotSet, "Object variable not set (DirectDraw7.TestCooperativeLevel)");
    Device& d = *impl_;
    if (std::int32_t injected = d.backend->OnCall("TestCooperativeLevel")) return injected;
    d.Sync();
    if (d.level != Level::Exclusive) return DD_OK;
    if (d.lossUnreported) {
        d.lossUnreported = false;
        return DDERR_NOEXCLUSIVEMODE;
    }
    return d.backend->Active() ? DD_OK : DDERR_NOEXCLUSIVEMODE;
}

void DirectDraw7::RestoreAllSurfaces() {
    Device& d = Get("RestoreAllSurfaces");
    if (d.level == Level::Exclusive && !d.backend->Active())
        Raise(DDERR_NOEXCLUSIVEMODE, "RestoreAllSurfaces: exclusive use is not held");
    d.ForEachSurface([](Surface& s) {
        if (!s.lost) return;
        s.lost = false;
        // The memory comes back, the picture does not.
        std::fill(s.pixels.begin(), s.pixels.end(), std::uint16_t{0});
    });
}

// ---- DirectDrawSurface7 -------------------------------------------------------------

Surface& DirectDrawSurface7::Get(std::string_view call) const {
    if (!impl_)
        Raise(kErrObjectNotSet,
              std::string("Object variable not set (DirectDrawSurface7.").append(call) + ")");
    impl_->device->Enter(call);
    if (impl_->lost) Raise(DDERR_SURFACELOST, std::string(call) + ": surface lost");
    return *impl_;
}

DirectDrawSurface7 DirectDrawSurface7::GetAttachedSurface(const DDSCAPS2& caps) {
    Surface& s = Get("GetAttachedSurface");
    if (caps.lCaps != DDSCAPS_BACKBUFFER || caps.lCaps2 || caps.lCaps3 || caps.lCaps4 ||
        !s.backBuffer)
        Raise(DDERR_NOTFOUND, "GetAttachedSurface: no such attached surface");
    return DirectDrawSurface7(s.backBuffer);
}

void DirectDrawSurface7::BltColorFill(const RECT& rect, std::int32_t colour) {
    Surface& s = Get("BltColorFill");
    RECT r = IsEmpty(rect) ? RECT{0, 0, s.width, s.height} : rect;
    if (!ClipToSurface(r, s.width, s.height)) return;
    blit::Fill(s.Row(r.Top) + r.Left, s.Pitch(), r.Right - r.Left, r.Bottom - r.Top,
               static_cast<std::uint16_t>(colour));
}

void DirectDrawSurface7::BltFast(std::int32_t x, std::int32_t y, const DirectDrawSurface7& source,
                                 const RECT& srcRect, std::int32_t flags) {
    Surface& d = Get("BltFast");
    if (!source.impl_) Raise(kErrObjectNotSet, "Object variable not set (BltFast source surface)");
    Surface& s = *source.impl_;
    if (s.lost) Raise(DDERR_SURFACELOST, "BltFast: source surface lost");
    if (flags & ~(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT))
        Raise(DDERR_UNSUPPORTED, "BltFast: unsupported flags");
    if (!(flags & DDBLTFAST_WAIT) && d.device->backend->BlitterBusy())
        Raise(DDERR_WASSTILLDRAWING, "BltFast: the blitter is busy");
    const bool keyed = flags & DDBLTFAST_SRCCOLORKEY;
    if (keyed && !s.hasSourceKey) Raise(DDERR_NOCOLORKEY, "BltFast: the source has no colour key");

    RECT src = IsEmpty(srcRect) ? RECT{0, 0, s.width, s.height} : srcRect;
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
        blit::Copy(staging.data(), width, from, fromPitch, width, height);
        from = staging.data();
        fromPitch = width;
    }
    if (keyed)
        blit::CopyKeyed(to, d.Pitch(), from, fromPitch, width, height, s.key);
    else
        blit::Copy(to, d.Pitch(), from, fromPitch, width, height);
}

void DirectDrawSurface7::SetForeColor(std::int32_t colour) {
    Surface& s = Get("SetForeColor");
    s.foreColour = platform::Pack(blit::RgbOfColour(static_cast<std::uint32_t>(colour)), s.format);
}

void DirectDrawSurface7::SetFont(const stdole::IFont& font) {
    Surface& s = Get("SetFont");
    if (font.Name.empty() || !(font.Size > 0) || font.Size > 1000)
        Raise(DDERR_INVALIDPARAMS, "SetFont: the font needs a name and a size");
    try {
        s.font = text::Font::Open(font.Name, font.Size);
    } catch (const text::FontError& e) {
        Raise(DDERR_GENERIC, e.what());
    }
}

void DirectDrawSurface7::DrawText(std::int32_t x, std::int32_t y, std::string_view text,
                                  bool atCurrentPosition) {
    Surface& s = Get("DrawText");
    if (atCurrentPosition) Raise(DDERR_UNSUPPORTED, "DrawText: only explicit positions");
    if (!s.font) {
        try {
            s.font = text::Font::Default();
        } catch (const text::FontError& e) {
            Raise(DDERR_GENERIC, e.what());
        }
    }
    s.font->Draw(text::Target{s.pixels.data(), s.Pitch(), s.width, s.height}, x, y, text,
                 s.foreColour);
}

void DirectDrawSurface7::GetPixelFormat(DDPIXELFORMAT& format) {
    Surface& s = Get("GetPixelFormat");
    format.lFlags = DDPF_RGB;
    format.lRGBBitCount = 16;
    format.lRBitMask = static_cast<std::int32_t>(s.format.redMask);
    format.lGBitMask = static_cast<std::int32_t>(s.format.greenMask);
    format.lBBitMask = static_cast<std::int32_t>(s.format.blueMask);
}

void DirectDrawSurface7::SetColorKey(std::int32_t flags, const DDCOLORKEY& key) {
    Surface& s = Get("SetColorKey");
    if (flags != DDCKEY_SRCBLT) Raise(DDERR_UNSUPPORTED, "SetColorKey: only a source blit key");
    if (key.low < 0 || key.low > 0xFFFF || key.high < 0 || key.high > 0xFFFF)
        Raise(DDERR_INVALIDPARAMS, "SetColorKey: the key is not a 16-bit pixel value");
    s.hasSourceKey = true;
    s.key = static_cast<std::uint16_t>(key.low);
}

void DirectDrawSurface7::Flip(const DirectDrawSurface7& target, std::int32_t flags) {
    Surface& s = Get("Flip");
    if (!s.primary || !s.backBuffer) Raise(DDERR_NOTFLIPPABLE, "Flip: not a flipping primary");
    if (target.impl_ && target.impl_ != s.backBuffer)
        Raise(DDERR_INVALIDPARAMS, "Flip: not this chain's back buffer");
    if (flags & ~DDFLIP_WAIT) Raise(DDERR_UNSUPPORTED, "Flip: unsupported flags");
    if (s.backBuffer->lost) Raise(DDERR_SURFACELOST, "Flip: back buffer lost");
    s.pixels.swap(s.backBuffer->pixels);
    try {
        s.device->backend->Present(s.pixels.data(), s.Pitch(), s.width, s.height,
                                   flags & DDFLIP_WAIT);
    } catch (const platform::BackendError& e) {
        Raise(DDERR_GENERIC, std::string("Flip: ") + e.what());
    }
}

PixelView DirectDrawSurface7::Pixels() const {
    if (!impl_) Raise(kErrObjectNotSet, "Object variable not set (DirectDrawSurface7.Pixels)");
    return PixelView{impl_->pixels.data(), impl_->Pitch(), impl_->width, impl_->height};
}

}  // namespace dx7
