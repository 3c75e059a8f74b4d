// Frames through DIB sections with GDI. A frame-sized 16-bit DIB keeps the last frame
// presented, so a paint or a return to the screen shows it even if it came while the window
// was away. Unscaled, the changed rectangles are blitted from it; scaled, they are first
// scaled (nearest pixel, aspect kept, black bars, as every presenter does) into a second,
// screen-sized DIB of the screen's depth, and only what they cover there is sent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Display.h"
#include "platform/KeptFrame.h"
#include "platform/Scaler.h"

struct HWND__;
struct HDC__;
struct HBITMAP__;

namespace platform::win32 {

class DibPresenter {
  public:
    DibPresenter() = default;
    ~DibPresenter();
    DibPresenter(const DibPresenter&) = delete;
    DibPresenter& operator=(const DibPresenter&) = delete;

    // The window and its own DC, kept for the window's life.
    void Attach(HWND__* window, HDC__* windowDc) {
        window_ = window;
        windowDc_ = windowDc;
    }
    // Where frames go: scaled into `screen` (client coordinates) with `fit`, else at the
    // window's corner as they are. The rest of the window is black.
    void SetScreen(bool fit, const Rect& screen);

    // Copies the frame into the DIB (a new size makes a new DIB), and scaled, its changes
    // into the screen's; returns whether the whole of it is new. Throws DriverError when GDI
    // cannot make a bitmap.
    bool Keep(const FrameView& frame, const PresentOptions& options);
    // Sends the window what it does not show yet: what the last Keep changed, or the whole
    // frame and its bars after `whole` or anything that lost the window's pixels.
    void Show(const PresentOptions& options, bool whole);
    // The whole frame and the bars, or black before any frame, into `dc`.
    void PaintWhole(HDC__* dc);
    // The window no longer shows the kept frame.
    void NeedWhole() { kept_.WholeAgain(); }
    // The pixels sent to the window so far.
    std::uint64_t PixelsSent() const { return pixelsSent_; }

  private:
    // A DIB section selected into a memory DC of its own.
    struct Dib {
        HDC__* dc = nullptr;
        HBITMAP__* bitmap = nullptr;
        void* old = nullptr;
        void* bits = nullptr;
        int width = 0, height = 0, bytesPerPixel = 0;
    };
    void Make(Dib& dib, int width, int height, int bytesPerPixel);
    static void Free(Dib& dib);
    void Send(HDC__* dc, const Rect& to, const Dib& from, int fromLeft, int fromTop);
    // Black where the window shows nothing of `shown`.
    void Blacken(HDC__* dc, const Rect& shown);
    void EnsureFrame(int width, int height);
    void Fit();
    bool Scaled() const { return scaledDib_.bits != nullptr; }
    ScalerTarget Target() const;

    HWND__* window_ = nullptr;
    HDC__* windowDc_ = nullptr;
    Dib frameDib_;
    KeptFrame kept_;  // in the frame DIB: the last frame presented
    bool fit_ = false;
    Rect screen_;
    Rect dest_;  // where the frame goes in the window
    // Scaled: the screen's picture (of `screen_`'s size, at its corner), and what the last
    // Keep changed in it.
    Dib scaledDib_;
    Scaler scaler_;
    bool scaledStale_ = true;  // the screen DIB does not hold the kept frame
    Rect drawn_[Scaler::kMaxRects];
    std::size_t drawnCount_ = 0;
    std::uint64_t pixelsSent_ = 0;
};

}  // namespace platform::win32
