#include "platform/win32/DibPresenter.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/DriverError.h"
#include "platform/win32/Wide.h"

namespace platform::win32 {

DibPresenter::~DibPresenter() {
    if (frameDc_) {
        SelectObject(frameDc_, frameOld_);
        DeleteDC(frameDc_);
    }
    if (frameBitmap_) DeleteObject(frameBitmap_);
}

void DibPresenter::SetScreen(bool fit, const Box& screen) {
    fit_ = fit;
    screen_ = screen;
    if (frameWidth_ > 0) Fit();
    needWhole_ = true;
}

void DibPresenter::Fit() {
    dest_ = Box{0, 0, frameWidth_, frameHeight_};
    if (!fit_) return;
    dest_ = FitFrame(frameWidth_, frameHeight_, screen_.width, screen_.height);
    dest_.left += screen_.left;
    dest_.top += screen_.top;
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
    framePixels_ = static_cast<std::uint16_t*>(bits);
    frameWidth_ = width;
    frameHeight_ = height;
    haveFrame_ = false;
    Fit();
    needWhole_ = true;
}

bool DibPresenter::Keep(const FrameView& frame, const PresentOptions& options) {
    EnsureFrame(frame.width, frame.height);
    const auto copyRows = [&](int left, int top, int right, int bottom) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, frame.width);
        bottom = std::min(bottom, frame.height);
        for (int y = top; y < bottom; ++y)
            std::memcpy(framePixels_ + static_cast<std::ptrdiff_t>(y) * frameWidth_ + left,
                        frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch + left,
                        static_cast<std::size_t>(right - left) * sizeof(std::uint16_t));
    };
    const bool whole = !options.partial || !haveFrame_;
    GdiFlush();  // nothing of GDI's may still be using the DIB's memory
    if (whole)
        copyRows(0, 0, frame.width, frame.height);
    else
        for (const Rect& r : options.changed) copyRows(r.left, r.top, r.right, r.bottom);
    haveFrame_ = true;
    return whole;
}

void DibPresenter::Show(const PresentOptions& options, bool whole) {
    if (whole) needWhole_ = true;
    DrawChanged(options);
    GdiFlush();
}

void DibPresenter::DrawChanged(const PresentOptions& options) {
    const bool scaled = dest_.width != frameWidth_ || dest_.height != frameHeight_;
    if (needWhole_ || scaled) {
        // Scaled, a piece of the frame would not land on the same pixels as the whole does.
        PaintWhole(windowDc_);
        return;
    }
    for (const Rect& r : options.changed) {
        const int left = std::max(r.left, 0), top = std::max(r.top, 0);
        const int right = std::min(r.right, frameWidth_), bottom = std::min(r.bottom, frameHeight_);
        if (left >= right || top >= bottom) continue;
        BitBlt(windowDc_, dest_.left + left, dest_.top + top, right - left, bottom - top, frameDc_,
               left, top, SRCCOPY);
    }
}

void DibPresenter::PaintWhole(HDC dc) {
    RECT client{};
    GetClientRect(window_, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (!haveFrame_) {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
    }
    std::array<Box, 4> bars;
    const int n = Bars(dest_, width, height, bars);
    for (int i = 0; i < n; ++i) {
        const Box& b = bars[static_cast<std::size_t>(i)];
        const RECT bar{b.left, b.top, b.left + b.width, b.top + b.height};
        FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    if (dest_.width == frameWidth_ && dest_.height == frameHeight_)
        BitBlt(dc, dest_.left, dest_.top, frameWidth_, frameHeight_, frameDc_, 0, 0, SRCCOPY);
    else
        StretchBlt(dc, dest_.left, dest_.top, dest_.width, dest_.height, frameDc_, 0, 0,
                   frameWidth_, frameHeight_, SRCCOPY);
    needWhole_ = false;
}

}  // namespace platform::win32
