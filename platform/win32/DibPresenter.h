// Frames through a 16-bit DIB section with GDI. The DIB keeps the last frame presented, so a
// paint or a return to the screen shows it even if it came while the window was away; only
// the changed rectangles are copied in and, unscaled, blitted out.
#pragma once

#include <cstdint>

#include "platform/Display.h"
#include "platform/KeptFrame.h"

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

    // Copies the frame into the DIB (a new size makes a new DIB); returns whether the whole
    // of it is new. Throws DriverError when GDI cannot make the bitmap.
    bool Keep(const FrameView& frame, const PresentOptions& options);
    // Sends the window what it does not show yet: `changed`, or the whole frame and its bars
    // after `whole` or anything that lost the window's pixels.
    void Show(const PresentOptions& options, bool whole);
    // The window's picture was lost (WM_PAINT): the kept frame goes up whole again into `dc`,
    // or black before any frame.
    void Paint(HDC__* dc);
    // The window no longer shows the kept frame.
    void NeedWhole() { kept_.WholeAgain(); }

  private:
    void EnsureFrame(int width, int height);
    void DrawChanged(const PresentOptions& options);
    // The whole frame and the bars, or black before any frame.
    void PaintWhole(HDC__* dc);
    void Fit();

    HWND__* window_ = nullptr;
    HDC__* windowDc_ = nullptr;
    HDC__* frameDc_ = nullptr;
    HBITMAP__* frameBitmap_ = nullptr;
    void* frameOld_ = nullptr;
    int frameWidth_ = 0, frameHeight_ = 0;
    KeptFrame kept_;  // in the DIB section: the last frame presented
    bool fit_ = false;
    Rect screen_;
    Rect dest_;  // where the frame goes in the window
};

}  // namespace platform::win32
