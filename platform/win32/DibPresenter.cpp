#include "platform/win32/DibPresenter.h"

#include <windows.h>

#include <array>

#include "platform/DriverError.h"
#include "platform/Placement.h"
#include "platform/win32/Wide.h"

namespace platform::win32 {

DibPresenter::~DibPresenter() {
    if (frameDc_) {
        SelectObject(frameDc_, frameOld_);
        DeleteDC(frameDc_);
    }
    if (frameBitmap_) DeleteObject(frameBitmap_);
}

void DibPresenter::SetScreen(bool fit, const Rect& screen) {
    fit_ = fit;
    screen_ = screen;
    if (frameWidth_ > 0) Fit();
    kept_.WholeAgain();
}

void DibPresenter::Fit() {
    dest_ = Rect{0, 0, frameWidth_, frameHeight_};
    if (!fit_) return;
    dest_ = PlaceFrame(frameWidth_, frameHeight_, screen_.Width(), screen_.Height());
    dest_ = {dest_.left + screen_.left, dest_.top + screen_.top, dest_.right + screen_.left,
             dest_.bottom + screen_.top};
}

void DibPresenter::EnsureFrame(int width, int height) {
    if (frameBitmap_ && width == frameWidth_ && height == frameHeight_) return;
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down, like the frames
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = kRgb565.redMask;
    info.masks[1] = kRgb565.greenMask;
    info.masks[2] = kRgb565.blueMask;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc_, reinterpret_cast<BITMAPINFO*>(&info),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        throw DriverError("cannot make the frame bitmap: " + SystemMessage(GetLastError()));
    if (!frameDc_) {
        frameDc_ = CreateCompatibleDC(windowDc_);
        if (!frameDc_) {
            DeleteObject(bitmap);
            throw DriverError("cannot make a memory DC: " + SystemMessage(GetLastError()));
        }
        frameOld_ = SelectObject(frameDc_, bitmap);
    } else {
        SelectObject(frameDc_, bitmap);
        DeleteObject(frameBitmap_);
    }
    frameBitmap_ = bitmap;
    kept_.Use(static_cast<std::uint16_t*>(bits), width, width, height);
    frameWidth_ = width;
    frameHeight_ = height;
    Fit();
}

bool DibPresenter::Keep(const FrameView& frame, const PresentOptions& options) {
    EnsureFrame(frame.width, frame.height);
    const bool whole = !options.partial || !kept_.Holds();
    GdiFlush();  // nothing of GDI's may still be using the DIB's memory
    kept_.Keep(frame, options.changed, whole);
    return whole;
}

void DibPresenter::Show(const PresentOptions& options, bool whole) {
    if (whole) kept_.WholeAgain();
    DrawChanged(options);
    GdiFlush();
}

void DibPresenter::DrawChanged(const PresentOptions& options) {
    const bool scaled = dest_.Width() != frameWidth_ || dest_.Height() != frameHeight_;
    if (kept_.TakeWhole() || scaled) {
        // Scaled, a piece of the frame would not land on the same pixels as the whole does.
        PaintWhole(windowDc_);
        return;
    }
    for (const Rect& changed : options.changed) {
        const Rect r = Clip(changed, frameWidth_, frameHeight_);
        if (r.Empty()) continue;
        BitBlt(windowDc_, dest_.left + r.left, dest_.top + r.top, r.Width(), r.Height(), frameDc_,
               r.left, r.top, SRCCOPY);
    }
}

void DibPresenter::PaintWhole(HDC dc) {
    RECT client{};
    GetClientRect(window_, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (!kept_.Holds()) {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
    }
    std::array<Rect, 4> bars;
    const int n = Bars(dest_, width, height, bars);
    for (int i = 0; i < n; ++i) {
        const Rect& b = bars[static_cast<std::size_t>(i)];
        const RECT bar{b.left, b.top, b.right, b.bottom};
        FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    if (dest_.Width() == frameWidth_ && dest_.Height() == frameHeight_)
        BitBlt(dc, dest_.left, dest_.top, frameWidth_, frameHeight_, frameDc_, 0, 0, SRCCOPY);
    else
        StretchBlt(dc, dest_.left, dest_.top, dest_.Width(), dest_.Height(), frameDc_, 0, 0,
                   frameWidth_, frameHeight_, SRCCOPY);
}

void DibPresenter::Paint(HDC dc) {
    kept_.WholeAgain();
    if (!kept_.Holds() || kept_.TakeWhole()) PaintWhole(dc);
}

}  // namespace platform::win32
