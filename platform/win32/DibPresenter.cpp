/*
 * Shows 16-bit frames in a window through GDI bitmaps whose memory is written directly. Keep
 * copies a frame into the frame DIB and, when scaling, redraws the matching parts of the screen
 * DIB; Show then blits those parts, or everything through PaintWhole when kept_ asks for it. Fit
 * chooses between the scaled and unscaled paths when the frame size or the screen changes. Attach
 * comes first, since the bitmaps and blits use its DC, and Keep comes before the Show that sends
 * its changes.
 */
#include "platform/win32/DibPresenter.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/DriverError.h"
#include "platform/Placement.h"
#include "platform/win32/Wide.h"

namespace platform::win32 {

DibPresenter::~DibPresenter() {
    Free(scaledDib_);
    Free(frameDib_);
}

// The new bitmap is made before the old one is touched, so a throw leaves dib as it was. Takes an
// empty Dib or one made here before, whose DC is kept and only gets the new bitmap.
void DibPresenter::Make(Dib& dib, int width, int height, int bytesPerPixel) {
    // BI_BITFIELDS reads three colour masks straight after the header, and BITMAPINFO itself has
    // room for one.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down, like the frames
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(8 * bytesPerPixel);
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = bytesPerPixel == 4 ? kXrgb8888.redMask : kRgb565.redMask;
    info.masks[1] = bytesPerPixel == 4 ? kXrgb8888.greenMask : kRgb565.greenMask;
    info.masks[2] = bytesPerPixel == 4 ? kXrgb8888.blueMask : kRgb565.blueMask;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc_, reinterpret_cast<BITMAPINFO*>(&info),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        throw DriverError("cannot make the frame bitmap: " + SystemMessage(GetLastError()));
    if (!dib.dc) {
        dib.dc = CreateCompatibleDC(windowDc_);
        if (!dib.dc) {
            DeleteObject(bitmap);
            throw DriverError("cannot make a memory DC: " + SystemMessage(GetLastError()));
        }
        dib.old = SelectObject(dib.dc, bitmap);
    } else {
        // Selected first: GDI does not delete a bitmap that is still selected into a DC.
        SelectObject(dib.dc, bitmap);
        DeleteObject(dib.bitmap);
    }
    dib.bitmap = bitmap;
    dib.bits = bits;
    dib.width = width;
    dib.height = height;
    dib.bytesPerPixel = bytesPerPixel;
}

void DibPresenter::Send(HDC dc, const Rect& to, const Dib& from, int fromLeft, int fromTop) {
    BitBlt(dc, to.left, to.top, to.Width(), to.Height(), from.dc, fromLeft, fromTop, SRCCOPY);
    pixelsSent_ += static_cast<std::uint64_t>(to.Width()) * static_cast<std::uint64_t>(to.Height());
}

// Resetting dib makes a second call do nothing and, for the screen DIB, turns Scaled() false.
void DibPresenter::Free(Dib& dib) {
    if (dib.dc) {
        SelectObject(dib.dc, dib.old);
        DeleteDC(dib.dc);
    }
    if (dib.bitmap) DeleteObject(dib.bitmap);
    dib = Dib{};
}

void DibPresenter::SetScreen(bool fit, const Rect& screen) {
    fit_ = fit;
    screen_ = screen;
    // Before the first frame there is no size to fit; EnsureFrame calls Fit when one comes.
    if (frameDib_.bits) Fit();
    kept_.WholeAgain();
}

void DibPresenter::Fit() {
    const int width = frameDib_.width, height = frameDib_.height;
    dest_ = Rect{0, 0, width, height};
    if (fit_) {
        dest_ = PlaceFrame(width, height, screen_.Width(), screen_.Height());
        // PlaceFrame is given only the screen's size, so its result is moved to screen_'s corner:
        // left 240 with screen_.left 100 becomes 340.
        dest_ = {dest_.left + screen_.left, dest_.top + screen_.top, dest_.right + screen_.left,
                 dest_.bottom + screen_.top};
    }
    // Unscaled, or nowhere to show it yet (a preview window before it has a size).
    if ((dest_.Width() == width && dest_.Height() == height) || dest_.Empty()) {
        Free(scaledDib_);
        return;
    }
    // Of the screen's depth: one of another would be converted on every blit.
    const int bytesPerPixel = GetDeviceCaps(windowDc_, BITSPIXEL) > 16 ? 4 : 2;
    if (scaledDib_.width != screen_.Width() || scaledDib_.height != screen_.Height() ||
        scaledDib_.bytesPerPixel != bytesPerPixel) {
        Free(scaledDib_);
        Make(scaledDib_, screen_.Width(), screen_.Height(), bytesPerPixel);
    }
    scaler_.Configure(width, height, kRgb565, Target());
    // A DIB just made holds no picture, and one reused may have the frame in another place.
    scaledStale_ = true;
}

void DibPresenter::Blacken(HDC dc, const Rect& shown) {
    RECT client{};
    GetClientRect(window_, &client);
    std::array<Rect, 4> bars;
    const int n = Bars(shown, client.right - client.left, client.bottom - client.top, bars);
    for (int i = 0; i < n; ++i) {
        const Rect& b = bars[static_cast<std::size_t>(i)];
        const RECT bar{b.left, b.top, b.right, b.bottom};
        FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
}

// At 2 bytes a pixel, a width of 1365 takes 2730 bytes, which the rounding makes a pitch of 2732.
ScalerTarget DibPresenter::Target() const {
    // DIB rows are padded to four bytes.
    const int pitch = (scaledDib_.width * scaledDib_.bytesPerPixel + 3) / 4 * 4;
    return {scaledDib_.bits,          pitch,    scaledDib_.width, scaledDib_.height,
            scaledDib_.bytesPerPixel, kXrgb8888};
}

void DibPresenter::EnsureFrame(int width, int height) {
    if (frameDib_.bits && width == frameDib_.width && height == frameDib_.height) return;
    Make(frameDib_, width, height, 2);
    // Make has replaced the pixel memory, so kept_ must be pointed at the new block before Keep
    // copies into it.
    kept_.Use(static_cast<std::uint16_t*>(frameDib_.bits), width, width, height);
    Fit();
}

bool DibPresenter::Keep(const FrameView& frame, const PresentOptions& options) {
    EnsureFrame(frame.width, frame.height);
    const bool whole = !options.partial || !kept_.Holds();
    GdiFlush();  // nothing of GDI's may still be using the DIBs' memory
    kept_.Keep(frame, options.changed, whole);
    drawnCount_ = 0;
    if (Scaled()) {
        // The screen's picture follows the kept frame at once, shown or not.
        const std::span<const Rect> drawn =
            whole || scaledStale_ ? scaler_.DrawAll(kept_.View(), Target())
                                  : scaler_.Draw(kept_.View(), options.changed, Target());
        scaledStale_ = false;
        drawnCount_ =
            static_cast<std::size_t>(std::copy(drawn.begin(), drawn.end(), drawn_) - drawn_);
    }
    return whole;
}

void DibPresenter::Show(const PresentOptions& options, bool whole) {
    if (whole) kept_.WholeAgain();
    // Also true when an earlier call lost the window's pixels, so a partial frame after that still
    // sends everything.
    if (kept_.WholeNext()) {
        PaintWhole(windowDc_);
    } else if (Scaled()) {
        for (std::size_t i = 0; i < drawnCount_; ++i) {
            const Rect& r = drawn_[i];
            // drawn_ is in the screen DIB's coordinates: with screen_.left 100, an r.left of 20
            // goes to 120 in the window but is read at 20.
            Send(windowDc_,
                 {screen_.left + r.left, screen_.top + r.top, screen_.left + r.right,
                  screen_.top + r.bottom},
                 scaledDib_, r.left, r.top);
        }
    } else {
        for (const Rect& changed : options.changed) {
            const Rect r = Clip(changed, frameDib_.width, frameDib_.height);
            if (r.Empty()) continue;
            Send(windowDc_,
                 {dest_.left + r.left, dest_.top + r.top, dest_.left + r.right,
                  dest_.top + r.bottom},
                 frameDib_, r.left, r.top);
        }
    }
    // GDI batches its calls; this carries out the blits now instead of at some later call.
    GdiFlush();
}

void DibPresenter::PaintWhole(HDC dc) {
    if (!kept_.Holds()) {
        Blacken(dc, {});
        return;
    }
    if (Scaled()) {
        // The screen DIB holds the bars too.
        if (scaledStale_) {
            // SetScreen may have refitted the screen DIB since the last Keep. Pending GDI work on
            // it has to end before the scaler writes its memory.
            GdiFlush();
            scaler_.DrawAll(kept_.View(), Target());
            scaledStale_ = false;
        }
        Blacken(dc, screen_);
        Send(dc, screen_, scaledDib_, 0, 0);
    } else {
        Blacken(dc, dest_);
        Send(dc, dest_, frameDib_, 0, 0);
    }
    kept_.TakeWhole();  // the window shows it now
}

}  // namespace platform::win32
