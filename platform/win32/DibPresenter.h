// Frames through a 16-bit DIB section with GDI. The DIB keeps the last frame presented, so a
// paint or a return to the screen shows it even if it came while the window was away; only
// the changed rectangles are copied in and, unscaled, blitted out.
#pragma once

#include <cstdint>

#include "platform/Display.h"
#include "platform/win32/Geometry.h"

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
    void SetScreen(bool fit, const Box& screen);

    // Copies the frame into the DIB (a new size makes a new DIB); returns whether the whole
    // of it is new. Throws DriverError when GDI cannot make the bitmap.
    bool Keep(const FrameView& frame, const PresentOptions& options);
    // Sends the window what it does not show yet: `changed`, or the whole frame and its bars
    // after `whole` or anything that lost the window's pixels.
    void Show(const PresentOptions& options, bool whole);
    // The whole frame and the bars, or black before any frame, into `dc`.
    void PaintWhole(HDC__* dc);
    // The window no longer shows the kept frame.
    void NeedWhole() { needWhole_ = true; }

  private:
    void EnsureFrame(int width, int height);
    void DrawChanged(const PresentOptions& options);
    void Fit();

    HWND__* window_ = nullptr;
    HDC__* windowDc_ = nullptr;
    HDC__* frameDc_ = nullptr;
    HBITMAP__* frameBitmap_ = nullptr;
    void* frameOld_ = nullptr;
    std::uint16_t* framePixels_ = nullptr;  // the DIB section: the last frame presented
    int frameWidth_ = 0, frameHeight_ = 0;
    bool haveFrame_ = false;
    bool fit_ = false;
    Box screen_;
    Box dest_;               // where the frame goes in the window
    bool needWhole_ = true;  // the window does not show the kept frame
};

}  // namespace platform::win32
